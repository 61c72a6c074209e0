#include <cstdio>

int main(int, char** argv) {
  std::printf("usage:\n%s\n", argv[0]);
  return 1;
}
