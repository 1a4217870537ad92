#ifndef VELVO_TEST_OLDERHEADERHOST_H
#define VELVO_TEST_OLDERHEADERHOST_H

/* A host compiled against an older header of the C interface (each record
 * one member shorter: ShortenRecords.cmake), called from the C++ tests,
 * which see the real header. Only plain C types cross between the two. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct velvo_music;

/* What the older host read out of one answer: one line per item, every
 * member its header knows, the tags of each list as "code/count". The
 * release function calls done(waiter) after the answer, once. */
typedef struct older_answer {
  void (*done)(void* waiter);
  void* waiter;
  int32_t success;
  int32_t code;
  int32_t total;
  int32_t overflow; /* 1 when text was too small */
  char text[16384];
} older_answer;

/* Each starts the call through `music` with records made by the older
 * header's _INIT macros and returns the call's status. */
int32_t older_search_music(struct velvo_music* music, const char* phrase, older_answer* answer);
int32_t older_search_inspire(struct velvo_music* music, const char* phrase, older_answer* answer);
int32_t older_view_inspire(struct velvo_music* music, int64_t inspire_id, older_answer* answer);

/* sizeof, in the older header, of the records the answers hand out and of
 * the search request. */
typedef struct older_sizes {
  size_t music_item;
  size_t tag_item;
  size_t inspire_item;
  size_t search_params;
} older_sizes;
older_sizes older_record_sizes(void);

#ifdef __cplusplus
}
#endif

#endif
