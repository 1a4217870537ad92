/* A sample host in C for velvomusic.dll, through the C interface
 * (velvomusic.h) alone: searches the catalogue, downloads the shortest
 * track into the cache and plays it to its end.
 *   velvo_sample WORK_DIR
 * The gateway and key pair come from the VELVO_* variables (or call
 * velvo_configure_gateway). Answers arrive on the library's worker
 * threads; this sample waits for each on a Windows event, which the
 * release function sets after the last call with that `user`. */
#include <velvomusic/velvomusic.h>

#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef struct Answer {
  HANDLE released;
  int success;
  int code;
  size_t count;
  int64_t id;
  int duration;
  char format[16];
  char path[MAX_PATH * 3];
} Answer;

static void VELVO_CALL on_release(void* user) { SetEvent(((Answer*)user)->released); }

static void VELVO_CALL on_list(void* user, int32_t success, int32_t code, int32_t total,
                               const velvo_music_item* const* musics, size_t count) {
  Answer* answer = (Answer*)user;
  size_t i, shortest = 0;
  (void)total;
  answer->success = success;
  answer->code = code;
  answer->count = count;
  /* The list is `count` pointers, one to each track's record. */
  for (i = 1; i < count; ++i) {
    if (musics[i]->duration > 0 && musics[i]->duration < musics[shortest]->duration) shortest = i;
  }
  if (count > 0) {
    answer->id = musics[shortest]->id;
    answer->duration = musics[shortest]->duration;
    snprintf(answer->format, sizeof answer->format, "%s", musics[shortest]->assetFormat);
  }
}

static void VELVO_CALL on_progress(void* user, int64_t id, int32_t percent) {
  (void)user;
  printf("c sample: track %lld at %d%%\n", (long long)id, (int)percent);
}

static void VELVO_CALL on_complete(void* user, int64_t id, int32_t success, int32_t code,
                                   const char* path) {
  Answer* answer = (Answer*)user;
  (void)id;
  answer->success = success;
  answer->code = code;
  snprintf(answer->path, sizeof answer->path, "%s", path);
}

static int fail(const char* step, int code) {
  printf("c sample: %s failed (code %d: %s)\n", step, code, velvo_code_text(code));
  return 1;
}

static int run(velvo_music* music) {
  Answer search, download;
  /* Records start from their _INIT macros: their size and the defaults
   * (here the first page of 20 tracks). */
  velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  int32_t status, length;
  DWORD started;

  memset(&search, 0, sizeof search);
  search.released = CreateEventW(NULL, TRUE, FALSE, NULL);
  status = velvo_search_music(music, &params, on_list, &search, on_release);
  if (status != VELVO_ACCEPTED) return fail("search", status);
  WaitForSingleObject(search.released, INFINITE);
  if (!search.success || search.count == 0) return fail("search", search.code);
  printf("c sample: search found %u tracks; track %lld, %d s, %s\n", (unsigned)search.count,
         (long long)search.id, search.duration, search.format);

  memset(&download, 0, sizeof download);
  download.released = CreateEventW(NULL, TRUE, FALSE, NULL);
  request.userPin = "c-sample";
  request.resourceId = search.id;
  request.format = search.format;
  request.ip = "127.0.0.1";
  status = velvo_download_music(music, &request, on_progress, on_complete, &download, on_release);
  if (status != VELVO_ACCEPTED) return fail("download", status);
  WaitForSingleObject(download.released, INFINITE);
  if (!download.success) return fail("download", download.code);
  printf("c sample: downloaded into %s\n", download.path);

  /* A window of the host would hear MM_MCINOTIFY at the end (options.window);
   * this sample has none and watches the position instead. */
  if (velvo_play_music(music, search.id, search.format, NULL) != VELVO_PLAY_STARTED) return fail("play", 0);
  length = velvo_music_length(music);
  started = GetTickCount();
  while (velvo_music_position(music) < length) {
    if (GetTickCount() - started > (DWORD)length + 10000) return fail("play (end)", velvo_music_position(music));
    Sleep(50);
  }
  printf("c sample: played %d ms to its end\n", (int)length);
  velvo_stop_music(music);
  CloseHandle(search.released);
  CloseHandle(download.released);
  return 0;
}

int main(int argc, char** argv) {
  velvo_music* music;
  int result;
  if (argc != 2) {
    printf("usage: velvo_sample WORK_DIR\n");
    return 2;
  }
  if ((velvo_version() >> 16) != VELVOMUSIC_VERSION_MAJOR) {
    printf("c sample: velvomusic.dll is of another release than these headers\n");
    return 1;
  }
  /* The library takes UTF-8; argv is in the ANSI code page, which is the
   * same for ASCII paths. A host with other paths converts from wmain's. */
  velvo_set_work_directory(argv[1]);
  music = velvo_music_create();
  if (music == NULL) return fail("create", 0);
  result = run(music);
  velvo_music_destroy(music);
  if (result == 0) printf("c sample: ok\n");
  return result;
}
