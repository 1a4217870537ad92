/* A Windows host built for the MSVC ABI (clang --target=x86_64-pc-windows-msvc,
 * linked by lld-link against the package's velvomusic.lib), with no C
 * runtime at all, neither MinGW's nor Microsoft's: kernel32 alone for output,
 * events and waiting. It uses only the C interface of velvomusic.dll, which
 * MinGW built: searches the catalogue, downloads the shortest track into
 * the cache and plays it until its position reaches its length.
 *   msvc_host.exe WORK_DIR
 * The gateway and key pair come from the VELVO_* variables. Prints one line
 * per step; exits 0 when every step passed, 1 otherwise. */
#include <velvomusic/velvomusic.h>

/* Runs one pass through the library's C interface and reports it on standard output. host_main
   finds the work directory, compares versions, creates the instance and hands it to run, which
   searches, downloads and plays in that order, each step using what the one before it found. A
   request carries a pointer to an Answer; its callbacks fill that record, and the release sets the
   record's event. The fields are read only after the wait on that event has succeeded. The
   kernel32 types and functions are declared by hand, so their widths and calling convention must
   match the system's. */
typedef void* HANDLE;
typedef unsigned long DWORD;
typedef int BOOL;
typedef unsigned short WCHAR;

#define WINAPI __stdcall
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define WAIT_OBJECT_0 0
#define CP_UTF8 65001

__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) BOOL WINAPI WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written,
                                            void* overlapped);
__declspec(dllimport) HANDLE WINAPI CreateEventW(void* security, BOOL manualReset, BOOL initialState,
                                                 const WCHAR* name);
__declspec(dllimport) BOOL WINAPI SetEvent(HANDLE event);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
__declspec(dllimport) BOOL WINAPI CloseHandle(HANDLE handle);
__declspec(dllimport) void WINAPI Sleep(DWORD milliseconds);
__declspec(dllimport) unsigned long long WINAPI GetTickCount64(void);
__declspec(dllimport) WCHAR* WINAPI GetCommandLineW(void);
__declspec(dllimport) int WINAPI WideCharToMultiByte(unsigned codePage, DWORD flags, const WCHAR* wide,
                                                     int wideLength, char* bytes, int byteLength,
                                                     const char* defaultChar, BOOL* usedDefault);
__declspec(dllimport) void WINAPI ExitProcess(unsigned code);

/* The compiler may turn a record's zeroing or copying into these calls;
 * with no C runtime, the program brings its own. */
void* memset(void* target, int value, size_t count) {
  unsigned char* bytes = (unsigned char*)target;
  while (count-- > 0) *bytes++ = (unsigned char)value;
  return target;
}
void* memcpy(void* target, const void* source, size_t count) {
  unsigned char* to = (unsigned char*)target;
  const unsigned char* from = (const unsigned char*)source;
  while (count-- > 0) *to++ = *from++;
  return target;
}

static size_t length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

/* Sends the bytes unconverted, so a path comes out in UTF-8 whatever the console's code page.
   WriteFile needs somewhere to store the count when no overlapped structure is given, though the
   count is not looked at. */
static void say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)length(text), &written, 0);
}

/* Digits by subtracting powers of ten: a 64-bit division would call a
 * helper of the C runtime on 32-bit Windows (_aulldiv), which this host
 * does without. */
static void sayNumber(long long value) {
  /* Starts at the largest power of ten that fits in 64 bits, so no place needs more than nine
     subtractions. */
  static const unsigned long long powers[] = {
      10000000000000000000ull, 1000000000000000000ull, 100000000000000000ull, 10000000000000000ull,
      1000000000000000ull,     100000000000000ull,     10000000000000ull,     1000000000000ull,
      100000000000ull,         10000000000ull,         1000000000ull,         100000000ull,
      10000000ull,             1000000ull,             100000ull,             10000ull,
      1000ull,                 100ull,                 10ull,                 1ull};
  /* Room for a sign, twenty digits and the terminator, 22 in all. */
  char digits[24];
  int at = 0;
  /* Negating after the conversion to unsigned avoids signed overflow for the lowest long long,
     whose magnitude has no signed counterpart. */
  unsigned long long magnitude = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
  if (value < 0) digits[at++] = '-';
  for (size_t i = 0; i < sizeof powers / sizeof powers[0]; ++i) {
    char digit = '0';
    while (magnitude >= powers[i]) {
      magnitude -= powers[i];
      ++digit;
    }
    /* Leading zeros are dropped until a digit has been stored, not counting the sign. For -205 the
       2 is stored first, then the 0 is kept because at is 2, above 1. The test for the power 1
       makes a plain 0 print one digit. */
    if (digit != '0' || at > (value < 0) || powers[i] == 1) digits[at++] = digit;
  }
  digits[at] = '\0';
  say(digits);
}

/* Returns 1 so that a caller can report and leave in one statement; the value ends up as the exit
   status. */
static int fail(const char* step, int code) {
  say("msvc host: ");
  say(step);
  say(" failed (code ");
  sayNumber(code);
  say(": ");
  say(velvo_code_text(code));
  say(")\n");
  return 1;
}

/* The answer of one request, written on its worker thread; the event is
 * set by the release, which follows every call. */
typedef struct Answer {
  HANDLE released;
  int32_t success;
  int32_t code;
  int32_t count;
  int64_t id;
  /* In seconds, while the player's length is in milliseconds; run multiplies by 1000 to compare
     them. */
  int32_t duration;
  char format[16];
  char path[1024];
  /* Starts at 0 from the memset, so a download that reported no progress does not pass the check
     for 100. */
  int32_t lastPercent;
} Answer;

/* Cuts text that does not fit and treats null as empty. The terminator is written in every case,
   so size must be at least 1; with 16, up to 15 bytes are copied. */
static void copyText(char* target, size_t size, const char* text) {
  size_t i = 0;
  for (; text != 0 && text[i] != '\0' && i + 1 < size; ++i) target[i] = text[i];
  target[i] = '\0';
}

static void VELVO_CALL onRelease(void* user) { SetEvent(((Answer*)user)->released); }

static void VELVO_CALL onList(void* user, int32_t success, int32_t code, int32_t total,
                              const velvo_music_item* const* musics, size_t count) {
  Answer* answer = (Answer*)user;
  size_t i;
  size_t shortest = 0;
  (void)total;
  answer->success = success;
  answer->code = code;
  answer->count = (int32_t)count;
  /* With no entries there is no musics[0] to read; run reports a count of 0 as a failed search
     even if success is set. */
  if (count == 0) return;
  for (i = 1; i < count; ++i) {
    /* On a tie the earlier entry stays: durations 200, 180, 180 choose index 1. */
    if (musics[i]->duration > 0 && musics[i]->duration < musics[shortest]->duration) shortest = i;
  }
  answer->id = musics[shortest]->id;
  answer->duration = musics[shortest]->duration;
  copyText(answer->format, sizeof answer->format, musics[shortest]->assetFormat);
}

static void VELVO_CALL onProgress(void* user, int64_t id, int32_t percent) {
  (void)id;
  ((Answer*)user)->lastPercent = percent;
}

static void VELVO_CALL onComplete(void* user, int64_t id, int32_t success, int32_t code, const char* path) {
  Answer* answer = (Answer*)user;
  (void)id;
  answer->success = success;
  answer->code = code;
  copyText(answer->path, sizeof answer->path, path);
}

/* The program's one argument, the work directory, as UTF-8. */
static int workDirectory(char* out, int size) {
  const WCHAR* line = GetCommandLineW();
  const WCHAR* end;
  int written;
  /* The command line begins with the program's own name, which may be quoted because its path has
     spaces; it is skipped first. */
  if (*line == '"') {
    ++line;
    while (*line != 0 && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line != 0 && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  /* A quoted argument ends at its closing quote and the rest is ignored. An unquoted one runs to
     the end of the line, inner and trailing blanks included. */
  if (*line == '"') {
    end = ++line;
    while (*end != 0 && *end != '"') ++end;
  } else {
    end = line;
    while (*end != 0) ++end;
  }
  if (end == line) return 0;
  /* Given an explicit length, the conversion adds no terminator, so one byte is held back for it.
     A directory too long for the buffer makes it return 0, which ends in the usage message. */
  written = WideCharToMultiByte(CP_UTF8, 0, line, (int)(end - line), out, size - 1, 0, 0);
  if (written <= 0) return 0;
  out[written] = '\0';
  return 1;
}

static int run(velvo_music* music) {
  Answer search;
  Answer download;
  velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
  velvo_download_request request = VELVO_DOWNLOAD_REQUEST_INIT;
  int32_t status;
  int32_t trackLength;
  unsigned long long deadline;
  char* local;

  memset(&search, 0, sizeof search);
  /* Made before the request starts, since the release may come before the wait begins; the event
     stays set and the wait then returns at once. */
  search.released = CreateEventW(0, 1, 0, 0);
  status = velvo_search_music(music, &params, onList, &search, onRelease);
  if (status != VELVO_ACCEPTED) return fail("search (refused)", status);
  if (WaitForSingleObject(search.released, 30000) != WAIT_OBJECT_0) return fail("search (no answer)", 0);
  if (!search.success || search.count == 0) return fail("search", search.code);
  say("msvc host: search found ");
  sayNumber(search.count);
  say(" tracks; track ");
  sayNumber(search.id);
  say(", ");
  sayNumber(search.duration);
  say(" s, ");
  say(search.format);
  say("\n");

  memset(&download, 0, sizeof download);
  download.released = CreateEventW(0, 1, 0, 0);
  request.userPin = "msvc-host";
  request.resourceId = search.id;
  /* Points into search rather than copying, so search has to stay in place while the request is
     used. */
  request.format = search.format;
  request.ip = "127.0.0.1";
  status = velvo_download_music(music, &request, onProgress, onComplete, &download, onRelease);
  if (status != VELVO_ACCEPTED) return fail("download (refused)", status);
  if (WaitForSingleObject(download.released, 60000) != WAIT_OBJECT_0) return fail("download (no answer)", 0);
  if (!download.success || download.lastPercent != 100) return fail("download", download.code);
  local = velvo_local_music_path(music, search.id, search.format);
  if (local == 0) return fail("download (no cache file)", 0);
  /* The returned string is the caller's to free, through the library that allocated it; this
     program has no heap of its own. */
  velvo_string_free(local);
  say("msvc host: downloaded into ");
  say(download.path);
  say("\n");

  if (velvo_play_music(music, search.id, search.format, 0) != VELVO_PLAY_STARTED) return fail("play", 0);
  trackLength = velvo_music_length(music);
  /* The catalogue gives whole seconds, so a second either way is accepted: 180 s allows 179000 to
     181000 ms. */
  if (trackLength < search.duration * 1000 - 1000 || trackLength > search.duration * 1000 + 1000) {
    return fail("play (length)", trackLength);
  }
  /* Ten seconds beyond the track's length: 180000 ms of music may take up to 190000 ms. */
  deadline = GetTickCount64() + (unsigned long long)trackLength + 10000;
  /* Playback merely stopping is not enough; the reported position has to reach the length before
     the deadline. */
  while (velvo_music_position(music) < trackLength) {
    if (GetTickCount64() > deadline) return fail("play (never reached its end)", velvo_music_position(music));
    Sleep(50);
  }
  say("msvc host: played ");
  sayNumber(trackLength);
  say(" ms to its end\n");
  if (!velvo_stop_music(music)) return fail("stop", 0);
  CloseHandle(search.released);
  CloseHandle(download.released);
  return 0;
}

/* Leaves through ExitProcess on every path, as no runtime startup code stands behind it to take a
   return value. ExitProcess does not come back, so the checks need no else. */
void host_main(void) {
  char directory[1024];
  velvo_music* music;
  int result;
  if (!workDirectory(directory, (int)sizeof directory)) {
    say("usage: msvc_host WORK_DIR\n");
    ExitProcess(2);
  }
  /* Comes before the other library calls, because the record layouts and constants compiled in
     here are those of the headers. */
  if (velvo_version() != (uint32_t)VELVOMUSIC_VERSION) {
    say("msvc host: velvomusic.dll is of another version than its headers\n");
    ExitProcess(1);
  }
  velvo_set_work_directory(directory);
  music = velvo_music_create();
  if (music == 0) ExitProcess((unsigned)fail("create", 0));
  result = run(music);
  /* Runs after a failed pass too, and before the closing line, so "ok" also means that destroying
     the instance returned. */
  velvo_music_destroy(music);
  if (result == 0) say("msvc host: ok\n");
  ExitProcess((unsigned)result);
}
