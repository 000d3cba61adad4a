// Per-pixel bump mapping through the ARB vertex and fragment programs, where
// the OpenGL implementation offers them.
#pragma once

#include <cstdint>

extern bool bumpSupported;        // Bump_Init found everything it needs
extern bool bumpEnabled;          // the user's switch (key U)
extern uint32_t bumpPrograms[2];  // vertex program, fragment program; 0 when not made

// Needs the context current. Leaves both program targets disabled; throws
// YException when the driver rejects a program.
void Bump_Init();
void Bump_Begin();
void Bump_SetParameters(const float light[4], const float eye[4]);
void Bump_End();
void Bump_Shutdown();

// Two of the entry points Bump_Init fetches, which the mesh renderer uses
// too (glActiveTextureARB, glMultiTexCoord3fvARB); null until found.
typedef void (*BumpActiveTextureFunc)(uint32_t unit);
typedef void (*BumpMultiTexCoord3fvFunc)(uint32_t unit, const float* v);
extern BumpActiveTextureFunc bumpActiveTexture;
extern BumpMultiTexCoord3fvFunc bumpMultiTexCoord3fv;

inline bool Bump_Active() { return bumpSupported && bumpEnabled; }
