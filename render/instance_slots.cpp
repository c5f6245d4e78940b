/*
 * Describes the instance matrices to GL as one vec4 or vec3 slot per column, because a vertex
 * attribute holds at most four floats.
 */
#include "render/instance_slots.h"

#include "render/gl_api.h"
#include "render/shaders.h"

namespace gm {

using namespace gl;

void enableInstanceSlots() {
  // Runs from the first model column through the third normal column, so the two groups must be
  // numbered in that order with nothing else between.
  for (int slot = kAttribInstanceModel; slot < kAttribInstanceNormal + 3; ++slot) {
    glEnableVertexAttribArray(GLuint(slot));
    glVertexAttribDivisor(GLuint(slot), 1);
  }
}

void pointInstanceSlots(size_t firstInstance) {
  const GLsizei stride = kInstanceFloats * sizeof(float);
  const size_t base = firstInstance * kInstanceFloats;
  for (int col = 0; col < 4; ++col)
    glVertexAttribPointer(GLuint(kAttribInstanceModel + col), 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>((base + size_t(col) * 4) * sizeof(float)));
  // The normal matrix follows the model's 16 floats, so its columns start at floats 16, 19 and 22.
  for (int col = 0; col < 3; ++col)
    glVertexAttribPointer(GLuint(kAttribInstanceNormal + col), 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>((base + 16 + size_t(col) * 3) * sizeof(float)));
}

}  // namespace gm
