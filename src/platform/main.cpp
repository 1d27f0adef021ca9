// Entry point of the platform: until the driver exists, the tool cannot register anything.
#include <cstdio>

int main() {
  std::fputs("quillmark: registration is not available yet\n", stderr);
  return 1;
}
