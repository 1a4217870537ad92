/* Prints the version resource of Windows files as Windows reads it
 * (GetFileVersionInfoW, VerQueryValueW), one line per file:
 *   FILE: file VERSION, product VERSION, "FileDescription", "ProductName"
 * and fails (exit 1) when a file has none, or its file or product version
 * is not the one expected.
 *   version_check EXPECTED_VERSION FILE...   (EXPECTED as a.b.c.d) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static const wchar_t* text_of(void* data, const wchar_t* name) {
  wchar_t query[128];
  wchar_t* value = NULL;
  UINT length = 0;
  swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", name);
  if (!VerQueryValueW(data, query, (void**)&value, &length) || length == 0) return L"";
  return value;
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int status = 0;
  if (argv == NULL || argc < 3) {
    fprintf(stderr, "usage: version_check EXPECTED_VERSION FILE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[i], &ignored);
    void* data = size ? malloc(size) : NULL;
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (data == NULL || !GetFileVersionInfoW(argv[i], 0, size, data) ||
        !VerQueryValueW(data, L"\\", (void**)&fixed, &length) || length < sizeof(*fixed)) {
      printf("%ls: no version resource\n", argv[i]);
      status = 1;
      free(data);
      continue;
    }
    wchar_t file[64], product[64];
    swprintf(file, 64, L"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
             HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    swprintf(product, 64, L"%u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS),
             LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
             LOWORD(fixed->dwProductVersionLS));
    const wchar_t* name = wcsrchr(argv[i], L'\\');
    printf("%ls: file %ls, product %ls, \"%ls\", \"%ls\", \"%ls\"\n", name ? name + 1 : argv[i], file, product,
           text_of(data, L"FileDescription"), text_of(data, L"ProductName"), text_of(data, L"FileVersion"));
    if (wcscmp(file, argv[1]) != 0 || wcscmp(product, argv[1]) != 0 ||
        wcslen(text_of(data, L"FileDescription")) == 0 || wcslen(text_of(data, L"ProductName")) == 0) {
      printf("  expected version %ls with a description and a product name\n", argv[1]);
      status = 1;
    }
    free(data);
  }
  fflush(stdout);
  return status;
}
