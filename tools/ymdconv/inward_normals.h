// Meshes whose normals point inward: the normals disagree with the way
// their faces wind (counter-clockwise seen from the front, as Assimp hands
// them over), so the faces show but are lit from behind and look dark.
#pragma once

#include <assimp/mesh.h>

namespace ymdconv {

// Whether most corners of the mesh's faces have a normal that points to the
// back of the face. False for a mesh without normals.
bool MostlyInward(const aiMesh& mesh);

}  // namespace ymdconv
