// The skinning rule of the format, shared by ymdlib's mesh loading and the
// model viewer: stream entry i becomes the sum over its influences of
// weight x (the influence's vector moved by its bone), with the whole bone
// transform for positions and its rotation alone for normals, tangents and
// binormals. Weights are used as stored, never normalised. Entries own
// consecutive runs of the stream's vector array, one vector per influence.
//
// Everything here is inline and allocates nothing: the viewer runs it every
// frame over up to four streams of 8192 entries. The loop takes each entry's
// influence count (1 to 4) on its own path and the 3 x 4 transform is done
// on columns prepared once per submodel, so nothing is called per vector and
// the arithmetic runs four lanes wide. The sums are formed in the order of
// the plain rule (((m0 x + m1 y) + m2 z) + m3, then weight by weight), so
// both give the same floats.
//
// The caller passes a processed image: every weights index, bone index and
// vector the walk reads has been checked by YMD_Process.
#pragma once

#include <cstdint>

#include "ymd_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One bone matrix as four columns (x, y, z, translation), each padded to
// four lanes. Built from the 3 x 4 row-major bone matrices.
struct YMD_SkinBones {
#if defined(__SSE2__)
  __m128 column[YMD_MAX_BONES][4];
#else
  float column[YMD_MAX_BONES][4][4];
#endif
};

// Column form of one bone matrix into slot `slot` of `out`.
inline void YMD_PrepareSkinBone(const float m[12], YMD_SkinBones& out, int32_t slot) {
  for (int c = 0; c < 4; ++c) {
#if defined(__SSE2__)
    out.column[slot][c] = _mm_setr_ps(m[c], m[4 + c], m[8 + c], 0.0f);
#else
    out.column[slot][c][0] = m[c];
    out.column[slot][c][1] = m[4 + c];
    out.column[slot][c][2] = m[8 + c];
    out.column[slot][c][3] = 0.0f;
#endif
  }
}

inline void YMD_PrepareSkinBones(const float (*bones)[12], int32_t boneCount, YMD_SkinBones& out) {
  if (boneCount > YMD_MAX_BONES) boneCount = YMD_MAX_BONES;
  for (int32_t b = 0; b < boneCount; ++b) YMD_PrepareSkinBone(bones[b], out, b);
}

// How a stream entry is skinned.
enum YMD_SkinMode : int32_t {
  YMD_SKIN_WEIGHTED = 0,   // every influence, weighted
  YMD_SKIN_FIRST_BONE = 1  // the first influence's bone alone, unweighted
};

namespace ymd_skin {

#if defined(__SSE2__)
typedef __m128 Lanes;

// Bone `bone` applied to `v`: rotation, plus translation for a point.
template <bool kPoint>
inline Lanes Move(const YMD_SkinBones& bones, uint8_t bone, const YMD_Vector& v) {
  const __m128* c = bones.column[bone];
  __m128 r = _mm_add_ps(_mm_mul_ps(c[0], _mm_set1_ps(v.x)), _mm_mul_ps(c[1], _mm_set1_ps(v.y)));
  r = _mm_add_ps(r, _mm_mul_ps(c[2], _mm_set1_ps(v.z)));
  if (kPoint) r = _mm_add_ps(r, c[3]);
  return r;
}
inline Lanes Weighted(Lanes r, float w) { return _mm_mul_ps(r, _mm_set1_ps(w)); }
inline Lanes Add(Lanes a, Lanes b) { return _mm_add_ps(a, b); }
inline Lanes Zero() { return _mm_setzero_ps(); }
inline void Store(Lanes r, float out[3]) {
  // Three floats exactly: the entry after this one may be past the buffer.
  _mm_storel_pi(reinterpret_cast<__m64*>(out), r);
  _mm_store_ss(out + 2, _mm_movehl_ps(r, r));
}
#else
struct Lanes {
  float v[3];
};
template <bool kPoint>
inline Lanes Move(const YMD_SkinBones& bones, uint8_t bone, const YMD_Vector& v) {
  const float(*c)[4] = bones.column[bone];
  Lanes r;
  for (int i = 0; i < 3; ++i) {
    r.v[i] = c[0][i] * v.x + c[1][i] * v.y + c[2][i] * v.z;
    if (kPoint) r.v[i] += c[3][i];
  }
  return r;
}
inline Lanes Weighted(Lanes r, float w) { return {{r.v[0] * w, r.v[1] * w, r.v[2] * w}}; }
inline Lanes Add(Lanes a, Lanes b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}}; }
inline Lanes Zero() { return {{0, 0, 0}}; }
inline void Store(Lanes r, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = r.v[i];
}
#endif

}  // namespace ymd_skin

// Skins one entry with `weights` from the vectors at `source` into `out`
// and returns the cursor past the entry's vectors. An entry without
// influences is the zero vector and takes no vector, in both modes.
template <bool kPoint>
inline const YMD_Vector* YMD_SkinEntry(const YMD_SkinBones& bones, const YMD_Weights& weights,
                                       const YMD_Vector* source, YMD_SkinMode mode, float out[3]) {
  using namespace ymd_skin;
  const int32_t n = weights.count;
  Lanes r;
  if (n < 1) {
    r = Zero();
  } else if (mode == YMD_SKIN_FIRST_BONE) {
    r = Move<kPoint>(bones, weights.bone[0], source[0]);
  } else {
    switch (n) {
      case 1:
        r = Weighted(Move<kPoint>(bones, weights.bone[0], source[0]), weights.weight[0]);
        break;
      case 2:
        r = Add(Weighted(Move<kPoint>(bones, weights.bone[0], source[0]), weights.weight[0]),
                Weighted(Move<kPoint>(bones, weights.bone[1], source[1]), weights.weight[1]));
        break;
      case 3:
        r = Add(Add(Weighted(Move<kPoint>(bones, weights.bone[0], source[0]), weights.weight[0]),
                    Weighted(Move<kPoint>(bones, weights.bone[1], source[1]), weights.weight[1])),
                Weighted(Move<kPoint>(bones, weights.bone[2], source[2]), weights.weight[2]));
        break;
      default:
        r = Add(
            Add(Add(Weighted(Move<kPoint>(bones, weights.bone[0], source[0]), weights.weight[0]),
                    Weighted(Move<kPoint>(bones, weights.bone[1], source[1]), weights.weight[1])),
                Weighted(Move<kPoint>(bones, weights.bone[2], source[2]), weights.weight[2])),
            Weighted(Move<kPoint>(bones, weights.bone[3], source[3]), weights.weight[3]));
        break;
    }
  }
  Store(r, out);
  return n > 0 ? source + n : source;
}

// Skins every entry of one stream of a processed image into `out`
// (stream.count entries of 3 floats).
template <bool kPoint>
inline void YMD_SkinStream(const uint8_t* image, int32_t weightsOffset, const YMD_Stream& stream,
                           const YMD_SkinBones& bones, YMD_SkinMode mode, float (*out)[3]) {
  const YMD_UInt16* indices = reinterpret_cast<const YMD_UInt16*>(image + stream.weightsOffset);
  const YMD_Weights* weights = reinterpret_cast<const YMD_Weights*>(image + weightsOffset);
  const YMD_Vector* cursor = reinterpret_cast<const YMD_Vector*>(image + stream.vectorOffset);
  for (int32_t i = 0; i < stream.count; ++i)
    cursor = YMD_SkinEntry<kPoint>(bones, weights[indices[i].value], cursor, mode, out[i]);
}

// The four streams of `submodel`: positions with the whole transform, the
// three directions with the rotation alone. `streams` is indexed by
// YMD_StreamKind and each holds YMD_MAX_STREAM_ENTRIES entries.
inline void YMD_SkinSubmodel(const uint8_t* image, const YMD_Submodel& submodel,
                             const YMD_SkinBones& bones, YMD_SkinMode mode,
                             float (*const streams[YMD_STREAM_COUNT])[3]) {
  YMD_SkinStream<true>(image, submodel.weightsOffset, YMD_GetStream(submodel, YMD_STREAM_POSITION),
                       bones, mode, streams[YMD_STREAM_POSITION]);
  for (int kind = YMD_STREAM_NORMAL; kind < YMD_STREAM_COUNT; ++kind)
    YMD_SkinStream<false>(image, submodel.weightsOffset, YMD_GetStream(submodel, kind), bones, mode,
                          streams[kind]);
}
