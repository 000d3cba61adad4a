/*
 * Lets each triangle corner vote on whether its normal opposes the front given by the winding.
 */
#include "inward_normals.h"

namespace ymdconv {

bool MostlyInward(const aiMesh& mesh) {
  if (!mesh.mNormals) return false;
  unsigned inward = 0, corners = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices != 3) continue;
    const aiVector3D& a = mesh.mVertices[face.mIndices[0]];
    const aiVector3D front =
        (mesh.mVertices[face.mIndices[1]] - a) ^ (mesh.mVertices[face.mIndices[2]] - a);
    for (unsigned k = 0; k < 3; ++k, ++corners)
      if (front * mesh.mNormals[face.mIndices[k]] < 0) ++inward;
  }
  // Needs a strict majority: 3 of 6 corners compares 6 > 6, and no triangles 0 > 0, both false.
  return inward * 2 > corners;
}

}  // namespace ymdconv
