/* Reads a list of RR intervals, one whole number of ms a line ('#' lines and blank lines
 * skipped), into a growing array. */
#ifndef KEP_EXAMPLE_READ_VALUES_H
#define KEP_EXAMPLE_READ_VALUES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* The values of `file` in *values (free() it), their count in *n. Returns 0, or -1 on a line
 * that is not a whole number or when out of memory (a message on standard error). */
int read_values(FILE* file, int64_t** values, size_t* n);

#endif
