/* A host built against an older header of the C interface, whose records
 * each lack the member the library's newest has last (see
 * ShortenRecords.cmake). It reads every list through the pointers the
 * library hands out, each record by its own pointer: were the lists arrays
 * of records, stepping by this host's shorter sizeof would read garbage
 * from the second item on. */
#include <velvomusic/velvomusic.h>

#include "OlderHeaderHost.h"

/* Appends to the text by scanning for its terminator on each call, so answer->text must already be
   a terminated string, empty for a new answer, before the first call. */
static void add(older_answer* answer, const char* text) {
  size_t used = 0;
  while (answer->text[used] != '\0') ++used;
  /* A null member shows up as "(null)", which keeps it distinct from an empty string in the text. */
  if (text == NULL) text = "(null)";
  for (; *text != '\0'; ++text) {
    /* The last byte is kept for the terminator, so at most 16383 characters fit; the rest is cut
       off and overflow stays set, as nothing here clears it. */
    if (used + 1 >= sizeof answer->text) {
      answer->overflow = 1;
      break;
    }
    answer->text[used++] = *text;
  }
  answer->text[used] = '\0';
}

static void addNumber(older_answer* answer, int64_t value) {
  char digits[24];
  int at = (int)sizeof digits - 1;
  /* Negating as unsigned avoids signed overflow for INT64_MIN, whose magnitude 2^63 does not fit
     in int64_t. */
  uint64_t magnitude = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
  digits[at] = '\0';
  /* Digits are filled in from the end: -42 puts '2' at index 22, '4' at 21 and '-' at 20, and the
     text starts there. Testing after the first pass lets 0 give "0". */
  do {
    digits[--at] = (char)('0' + (int)(magnitude % 10));
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) digits[--at] = '-';
  add(answer, digits + at);
}

static void addField(older_answer* answer, const char* text) {
  add(answer, text);
  add(answer, "|");
}

static void addNumberField(older_answer* answer, int64_t value) {
  addNumber(answer, value);
  add(answer, "|");
}

/* A record this host reads must hold at least what its header knows. */
static void checkSize(older_answer* answer, uint32_t struct_size, size_t known) {
  /* A larger struct_size is expected, since the library's records have members this header lacks.
     A shorter one leaves a marker in the text, ahead of the record's first field or tag. */
  if (struct_size < known) add(answer, "[short record]");
}

/* Two tags give "genres rock/3 pop/1"; a count of 0 gives the name alone and never reads the tags
   pointer. */
static void addTags(older_answer* answer, const char* name, const velvo_tag_item* const* tags,
                    size_t count) {
  size_t i;
  add(answer, name);
  for (i = 0; i < count; ++i) {
    checkSize(answer, tags[i]->struct_size, sizeof(velvo_tag_item));
    add(answer, " ");
    add(answer, tags[i]->code);
    add(answer, "/");
    addNumber(answer, tags[i]->count);
  }
}

/* The status members are overwritten but the text is appended to, so reusing an answer without
   emptying its text would join both results. */
static void VELVO_CALL onMusics(void* user, int32_t success, int32_t code, int32_t total,
                                const velvo_music_item* const* musics, size_t count) {
  older_answer* answer = (older_answer*)user;
  size_t i;
  answer->success = success;
  answer->code = code;
  answer->total = total;
  for (i = 0; i < count; ++i) {
    const velvo_music_item* music = musics[i];
    checkSize(answer, music->struct_size, sizeof(velvo_music_item));
    addNumberField(answer, music->id);
    addField(answer, music->resId);
    addNumberField(answer, music->duration);
    addField(answer, music->displayTitle);
    addField(answer, music->displayTitleCn);
    addField(answer, music->assetFormat);
    addField(answer, music->displayArtistFullname);
    addField(answer, music->originalResourceReleaseDate);
    addField(answer, music->ossPreview);
    addField(answer, music->ossMp3);
    addField(answer, music->ossWaveJpg);
    addNumberField(answer, music->bpm);
    addNumberField(answer, music->size);
    addNumberField(answer, music->hz);
    addNumberField(answer, music->musicType);
    addTags(answer, "genres", music->genres, music->genreCount);
    add(answer, "|");
    addTags(answer, "keywords", music->keywords, music->keywordCount);
    add(answer, "|");
    addTags(answer, "moods", music->moods, music->moodCount);
    add(answer, "\n");
  }
}

static void VELVO_CALL onInspires(void* user, int32_t success, int32_t code, int32_t total,
                                  const velvo_inspire_item* const* inspires, size_t count) {
  older_answer* answer = (older_answer*)user;
  size_t i;
  answer->success = success;
  answer->code = code;
  answer->total = total;
  for (i = 0; i < count; ++i) {
    const velvo_inspire_item* inspire = inspires[i];
    checkSize(answer, inspire->struct_size, sizeof(velvo_inspire_item));
    addNumberField(answer, inspire->id);
    addField(answer, inspire->title);
    addField(answer, inspire->caption);
    addField(answer, inspire->ossImage);
    addField(answer, inspire->createdTime);
    /* The last member takes no "|", as the newline ends the record. */
    add(answer, inspire->updatedTime);
    add(answer, "\n");
  }
}

static void VELVO_CALL onRelease(void* user) {
  older_answer* answer = (older_answer*)user;
  /* The answer must stay alive until this call; it is not touched here afterwards, so the waiter
     may then read it. */
  answer->done(answer->waiter);
}

int32_t older_search_music(struct velvo_music* music, const char* phrase, older_answer* answer) {
  /* The macro expands with this header's shorter record, so the request too reaches the library in
     the older layout. */
  velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  params.phrase = phrase;
  return velvo_search_music(music, &params, onMusics, answer, onRelease);
}

int32_t older_search_inspire(struct velvo_music* music, const char* phrase, older_answer* answer) {
  return velvo_search_inspire(music, 1, 20, phrase, "127.0.0.1", onInspires, answer, onRelease);
}

int32_t older_view_inspire(struct velvo_music* music, int64_t inspire_id, older_answer* answer) {
  /* The items of a collection arrive as music records, hence the same callback as the music
     search. */
  return velvo_view_inspire(music, 1, 20, inspire_id, onMusics, answer, onRelease);
}

/* Must be compiled in this file: the same sizeof in the C++ tests would measure the newer records. */
older_sizes older_record_sizes(void) {
  older_sizes sizes;
  sizes.music_item = sizeof(velvo_music_item);
  sizes.tag_item = sizeof(velvo_tag_item);
  sizes.inspire_item = sizeof(velvo_inspire_item);
  sizes.search_params = sizeof(velvo_search_params);
  return sizes;
}
