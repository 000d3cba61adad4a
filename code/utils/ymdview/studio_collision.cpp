// The model's collision shape: its serialised block handed back to the
// physics library, which rebuilds the shape by pulling the bytes in order.
#include <cstring>

#include "studio.h"
#include "studio_internal.h"
#include "yexception.h"

#define Y_SOURCE_FILE "code/utils/ymdview/studio"

uintptr_t physicsTable[PHYS_TABLE_WORDS];

namespace {
constexpr int kLineOverflow = 190;
}

void ReadCollisionBytes(void* userData, void* destination, int byteCount) {
  CollisionReadState& state = *static_cast<CollisionReadState*>(userData);
  if (byteCount == 0) return;
  // Compared with what remains, so a huge count cannot wrap the sum.
  if (byteCount < 0 || state.position < 0 || state.position > state.size ||
      byteCount > state.size - state.position)
    throw YException(Y_SOURCE_FILE, kLineOverflow, "PhysCollide_Deserialize",
                     "read buffer overflow");
  memcpy(destination, state.data + state.position, static_cast<size_t>(byteCount));
  state.position += byteCount;
}

void* Studio_CreateCollision(const YMD_Header* header) {
  auto create = reinterpret_cast<PhysCreateCollisionFunc>(physicsTable[PHYS_WORD_CREATE_COLLISION]);
  if (!create || header->collisionSize <= 0) return nullptr;
  CollisionReadState state;
  state.position = 0;
  state.size = header->collisionSize;
  state.data = reinterpret_cast<const uint8_t*>(header) + header->collisionOffset;
  return create(ReadCollisionBytes, &state);
}

void Studio_ReleaseCollision(void** handle) {
  if (!*handle) return;
  auto release =
      reinterpret_cast<PhysReleaseCollisionFunc>(physicsTable[PHYS_WORD_RELEASE_COLLISION]);
  if (release) release(*handle);
  *handle = nullptr;
}
