// GoogleTest helpers shared by the ytxlib suites: the shared .ytx fixtures,
// checking a thrown YException, and the four forms of the reader behind one
// interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ytx_builder.h"
#include "yexception.h"
#include "ytxlib.h"

namespace ytxtest {

using ytest::Blocks;
using ytest::BlockSpan;
using ytest::Bytes;
using ytest::ExpectedFrame;
using ytest::MakePixels;
using ytest::ReadFileBytes;
using ytest::StoredFrame;
using ytest::TempPath;
using ytest::TextureParams;
using ytest::WriteTexture;
using ytest::YtxFile;

// `call` must throw a YException with exactly these fields.
template <typename Call>
void ExpectYException(Call&& call, const std::string& file, const std::string& function,
                      const std::string& message) {
  // Needs the exception switch on; with it off the library reports errors by return value and the
  // call ends in ADD_FAILURE. Exceptions of another type are not caught here and reach GoogleTest,
  // which fails the test.
  try {
    call();
    ADD_FAILURE() << "no exception; expected \"" << message << "\" from " << function;
  } catch (const YException& e) {
    EXPECT_EQ(e.message, message);
    EXPECT_EQ(e.function, function);
    EXPECT_EQ(e.file, file);
  }
}

// One of the four ways to read: plain or Ex, trusting the image or sized.
class ReaderForm {
 public:
  // The order is relied on: BeginName and KindName use the value as an array index.
  enum Kind { kPlain, kEx, kSized, kSizedEx };

  explicit ReaderForm(Kind kind) : kind_(kind) {
    // Plain and sized forms keep a null state_ and use the library's shared reader, so two of them
    // cannot read independently at the same time.
    if (IsEx()) state_ = YTX_InitializeEx(nullptr, nullptr);
  }
  ~ReaderForm() {
    // End may find no read open, for instance after a test already called it. That would throw
    // with the switch on, and an exception leaving a destructor ends the program. The switch is
    // left on afterwards whatever it was before.
    YTX_EnableExceptions(false);
    End();
    YTX_EnableExceptions(true);
    YTX_FinalizeEx(state_);
  }
  // A copy would hold the same state_, and both destructors would finalize it.
  ReaderForm(const ReaderForm&) = delete;
  ReaderForm& operator=(const ReaderForm&) = delete;

  bool IsEx() const { return kind_ == kEx || kind_ == kSizedEx; }
  bool IsSized() const { return kind_ == kSized || kind_ == kSizedEx; }
  YTX_Internal* state() const { return state_; }

  bool Begin(const void* image, size_t size, YTX_Info* info) {
    // The size reaches only the two sized forms; the others have nothing but the image itself to
    // go by.
    switch (kind_) {
      case kPlain:
        return YTX_BeginRead(image, info);
      case kEx:
        return YTX_BeginReadEx(image, info, state_);
      case kSized:
        return YTX_BeginReadSized(image, static_cast<int64_t>(size), info);
      case kSizedEx:
        return YTX_BeginReadSizedEx(image, static_cast<int64_t>(size), info, state_);
    }
    return false;
  }
  bool Read(void* pixels) {
    // Sized and unsized forms differ only in how they begin, so reading and ending depend on IsEx
    // alone.
    return IsEx() ? YTX_ReadFrameEx(pixels, state_) : YTX_ReadFrame(pixels);
  }
  void End() {
    if (IsEx())
      YTX_EndReadEx(state_);
    else
      YTX_EndRead();
  }

  std::string BeginName() const {
    const char* names[] = {"YTX_BeginRead", "YTX_BeginReadEx", "YTX_BeginReadSized",
                           "YTX_BeginReadSizedEx"};
    return names[kind_];
  }
  std::string ReadName() const { return IsEx() ? "YTX_ReadFrameEx" : "YTX_ReadFrame"; }
  std::string EndName() const { return IsEx() ? "YTX_EndReadEx" : "YTX_EndRead"; }
  std::string EndNotCalled() const { return EndName() + " was not called"; }
  // The library's messages name the unsized function even after a sized begin: kSizedEx expects
  // "YTX_BeginReadEx was not called".
  std::string BeginNotCalled() const {
    return std::string(IsEx() ? "YTX_BeginReadEx" : "YTX_BeginRead") + " was not called";
  }
  std::string EndWithoutBegin() const {
    return EndName() + " was called without corresponding " +
           (IsEx() ? "YTX_BeginReadEx" : "YTX_BeginRead") + " call";
  }

 private:
  Kind kind_;
  YTX_Internal* state_ = nullptr;
};

inline const char* KindName(ReaderForm::Kind kind) {
  const char* names[] = {"Plain", "Ex", "Sized", "SizedEx"};
  return names[kind];
}

// An allocation pair that counts what it hands out and can refuse one size
// or the n-th call.
struct TestHeap {
  // Static because the library takes plain function pointers, which leave no room for an object.
  static inline int outstanding = 0;
  static inline int calls = 0;
  // Zero switches this off, since calls is already at least 1 when compared.
  static inline int refuseCall = 0;
  static inline int32_t refuseSize = -1;

  static void Reset() {
    // Reset only while no block is live, or later frees drive outstanding below zero.
    outstanding = calls = refuseCall = 0;
    refuseSize = -1;
  }
  static void* Alloc(int32_t size) {
    // Refused calls are counted too, so refuseCall = 3 refuses the third call after a reset and
    // lets the fourth through.
    if (++calls == refuseCall || size == refuseSize) return nullptr;
    ++outstanding;
    // The extra byte keeps a zero-size request from becoming malloc(0), which may return null and
    // look like a refusal.
    return malloc(static_cast<size_t>(size) + 1);
  }
  static void Free(void* p) {
    if (p) --outstanding;
    free(p);
  }
};

// Compared for equality with YException::file, so these must match the library's strings exactly,
// including the lack of an extension.
constexpr const char* kReadSource = "code/utils/ytxlib/ytx_read";
constexpr const char* kWriteSource = "code/utils/ytxlib/ytx_write";

}  // namespace ytxtest
