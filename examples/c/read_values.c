/*
 * Parses each line in full and appends its number to an array that starts at 1024 values and
 * doubles when full. Input without values succeeds with a null array and count 0.
 */
#include "read_values.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

int read_values(FILE* file, int64_t** values, size_t* n) {
  char line[256];
  size_t capacity = 0;
  size_t line_number = 0;
  *values = NULL;
  *n = 0;
  while (fgets(line, sizeof line, file) != NULL) {
    char* end;
    long long value;
    const char* start = line;
    ++line_number;
    while (isspace((unsigned char)*start)) {
      ++start;
    }
    if (*start == '\0' || *start == '#') {
      continue;
    }
    /* strtoll sets errno on overflow but never clears it, so a stale error would reject a good
       line. */
    errno = 0;
    value = strtoll(start, &end, 10);
    while (isspace((unsigned char)*end)) {
      ++end;
    }
    if (end == start || *end != '\0' || errno != 0) {
      fprintf(stderr, "line %zu: not a whole number of ms: %s", line_number, line);
      return -1;
    }
    if (*n == capacity) {
      const size_t grown = capacity == 0 ? 1024 : 2 * capacity;
      /* A separate pointer keeps the old block reachable through *values if realloc fails. */
      int64_t* more = realloc(*values, grown * sizeof **values);
      if (more == NULL) {
        fprintf(stderr, "out of memory\n");
        return -1;
      }
      *values = more;
      capacity = grown;
    }
    (*values)[(*n)++] = (int64_t)value;
  }
  return 0;
}
