// The per-instance vertex slots of a mesh draw (its model and normal
// matrices, render/shaders.h), set up the one way every drawer of meshes
// needs them: the renderer and anything that draws through its programs.
#pragma once
#include <cstddef>

namespace gm {

// Makes the bound vertex array's instance slots read once per instance.
void enableInstanceSlots();

// Points the instance slots at the bound array buffer, starting at
// instance `firstInstance` (kInstanceFloats floats each).
void pointInstanceSlots(size_t firstInstance);

}  // namespace gm
