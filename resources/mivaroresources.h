#pragma once

// The program's resources live in a static library, whose resource initialiser
// the linker would drop: start-up calls this before anything reads ":/...".
namespace MivaroResources {
void init();
}
