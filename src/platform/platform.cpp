/*
 * Keeps the process-wide platform pointer and one slot for postponed drawing, which draw_held()
 * empties by running it.
 */
#include "platform/platform.h"

#include <cstdlib>
#include <cstdio>

namespace vlm {
namespace {
Platform* current = nullptr;

struct HeldDrawing {
  void (*draw)() = nullptr;
  long first = 0;
  long last = -1;
};
HeldDrawing held;
}  // namespace

Platform& platform() {
  if (current == nullptr) {
    std::fputs("velmora: no platform installed\n", stderr);
    std::abort();
  }
  return *current;
}

void set_platform(Platform* p) {
  current = p;
  // Drawing still held for the previous platform is dropped, not run.
  held = HeldDrawing{};
}

void hold_drawing(void (*draw)(), int first_cell, int last_cell) { held = HeldDrawing{draw, first_cell, last_cell}; }

void draw_held() {
  if (held.draw == nullptr) return;
  void (*draw)() = held.draw;
  // Emptied before the call, so a draw() that itself gets to before_writing() finds nothing held
  // and does not start again.
  held = HeldDrawing{};
  draw();
}

void before_writing(long first_cell, long last_cell) {
  // Both ends count: with 80..159 held, writing 159..170 runs the drawing, 160..170 does not.
  if (held.draw != nullptr && first_cell <= held.last && last_cell >= held.first) draw_held();
}

}  // namespace vlm
