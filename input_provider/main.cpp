#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  std::printf("usage:\n%s [input_folder]\n", argv[0]);
  return 1;
}
