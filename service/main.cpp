#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("incorrect input parameters\nusage:\n%s [output_folder]\n", argv[0]);
    return 1;
  }
  return 0;
}
