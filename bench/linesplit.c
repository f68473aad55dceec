/* The line-splitting floor: a tight C loop that reads the extraction file byte by byte
 * (getc_unlocked), copies each line into a buffer and counts lines and end lines. No
 * reader does less work per byte and still looks at every line; the benchmark table
 * measures the reader against it. Prints "lines blocks seconds". */
#include <stdio.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kxw_linesplit FILE\n");
    return 2;
  }
  const double start = Now();
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) {
    perror(argv[1]);
    return 1;
  }
  char line[256];
  long lines = 0;
  long blocks = 0;
  int n = 0;
  int c;
  while ((c = getc_unlocked(file)) != EOF) {
    if (c == '\n') {
      line[n] = '\0';
      ++lines;
      if (n >= 4 && line[0] == '#' && line[1] == '#' && line[2] == '#' && line[3] == '#') ++blocks;
      n = 0;
    } else if (n < (int)sizeof line - 1) {
      line[n++] = (char)c;
    }
  }
  fclose(file);
  printf("%ld %ld %.6f\n", lines, blocks, Now() - start);
  return 0;
}
