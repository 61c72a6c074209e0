#include <cstdio>

int main(int, char** argv) {
  std::printf("usage:\n%s pid name [pid name [pid name]]\n", argv[0]);
  return 1;
}
