// Plane codecs: move a frame's planes between the interleaved pixels of a
// decoded frame and the stored planes of a .ytx file. Not exported.
//
// unit:   the bytes of one pixel in one plane (1 for luminance or alpha, 3 for RGB)
// stride: distance in bytes from one pixel to the next in an interleaved buffer
// offset: position of the unit inside each interleaved pixel
//
// Every routine needs offset + unit size <= stride; none of them throws.
#pragma once

#include <cstdint>

// Copies ncomp bytes per pixel for sourceLength / sourceStride pixels, from
// source + sourceOffset + i x sourceStride to destination + i x destinationStride.
// Only those bytes of the destination are written.
void CopyComponents(uint8_t* destination, const uint8_t* source, int32_t ncomp,
                    int32_t sourceOffset, int32_t sourceLength, int32_t sourceStride,
                    int32_t destinationStride);

// Decodes a run-length stream of sourceLength bytes into units written at
// destination + destinationOffset, destinationStride apart. True only when the
// stream ends exactly at expectedLength (counted in strides, like the frame).
// A packet that would read past the stream or write past expectedLength stops
// the decode before any of it is written. Only type 1 (run-length) decodes.
bool RleDecode(int type, int32_t unitSize, int32_t destinationOffset, int32_t sourceLength,
               int32_t destinationStride, const uint8_t* source, int32_t expectedLength,
               uint8_t* destination);

// Encodes the units at source + sourceOffset + i x sourceStride as a
// run-length stream in a new buffer from the library-wide allocation function,
// which the caller releases. False when memory cannot be had or type is not 1.
// Either out-pointer may be null.
bool RleEncode(int type, int32_t unitSize, int32_t sourceOffset, int32_t sourceLength,
               int32_t sourceStride, const uint8_t* source, int32_t* outLength,
               uint8_t** outBuffer);

// Packs one bit per pixel, least significant bit first, set for source bytes
// of 128 and above. Returns the packed length, ceil(pixels / 8); the unused
// bits of the last byte are 0.
int32_t PackAlphaBits(uint8_t* destination, const uint8_t* source, int32_t sourceOffset,
                      int32_t sourceLength, int32_t sourceStride);

// Writes 255 for each set bit and 0 for each clear bit at
// destination + destinationOffset + i x destinationStride.
void UnpackAlphaBits(uint8_t* destination, const uint8_t* source, int32_t destinationOffset,
                     int32_t destinationLength, int32_t destinationStride);

// Writes `count` RGBA pixels from a plane of RGB units and a plane of alpha
// bytes.
void InterleaveRgbAlpha(uint8_t* destination, const uint8_t* rgb, const uint8_t* alpha,
                        int32_t count);

// Whether RleDecode would accept the stream for exactly `units` units.
bool RleStreamCovers(const uint8_t* stream, int32_t length, int32_t unitSize, int32_t units);

// Decodes the run-length colour stream (RGB units) and 8-bit alpha stream of
// an RGBA frame together into pixelCount whole pixels. False when either
// stream would fail RleDecode for that frame; the destination then holds
// part of the frame.
bool RleDecodeRgba(const uint8_t* rgbStream, int32_t rgbLength, const uint8_t* alphaStream,
                   int32_t alphaLength, int32_t pixelCount, uint8_t* destination);
