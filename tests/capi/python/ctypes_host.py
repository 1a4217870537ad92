"""A host in Python, through ctypes and the C interface alone: starts
velvo-gateway on 127.0.0.1 with a key pair of its own, gives the library
the same settings (velvo_configure_gateway), searches the catalogue and
downloads a track into a fresh work directory, checking each answer, the
cache file and that every `user` handed over is released once.

    ctypes_host.py LIBVELVOMUSIC VELVO_GATEWAY

Prints one line per step; exits 0 when every step passed.
"""
import ctypes
import os
import subprocess
import sys
import tempfile
import threading

C = ctypes


class TagItem(C.Structure):
    _fields_ = [("struct_size", C.c_uint32), ("code", C.c_char_p), ("count", C.c_int64),
                ("name", C.c_char_p)]


class MusicItem(C.Structure):
    _fields_ = [("struct_size", C.c_uint32), ("id", C.c_int64), ("resId", C.c_char_p),
                ("duration", C.c_int32), ("displayTitle", C.c_char_p),
                ("displayTitleCn", C.c_char_p), ("assetFormat", C.c_char_p),
                ("displayArtistFullname", C.c_char_p),
                ("originalResourceReleaseDate", C.c_char_p), ("ossPreview", C.c_char_p),
                ("ossMp3", C.c_char_p), ("ossWaveJpg", C.c_char_p), ("bpm", C.c_int32),
                ("size", C.c_int32), ("hz", C.c_int32), ("musicType", C.c_int32),
                ("genres", C.POINTER(C.POINTER(TagItem))), ("genreCount", C.c_size_t),
                ("keywords", C.POINTER(C.POINTER(TagItem))), ("keywordCount", C.c_size_t),
                ("moods", C.POINTER(C.POINTER(TagItem))), ("moodCount", C.c_size_t),
                ("cached", C.c_int32)]


class SearchParams(C.Structure):
    _fields_ = [("struct_size", C.c_uint32), ("aggregation_type", C.c_char_p),
                ("perpage", C.c_int32), ("page", C.c_int32), ("phrase", C.c_char_p),
                ("hasVocal", C.c_char_p), ("bpm", C.c_char_p), ("duration", C.c_char_p),
                ("durationFilter", C.c_char_p), ("mood", C.c_char_p), ("sort", C.c_char_p),
                ("sortfield", C.c_char_p), ("user_id", C.c_char_p), ("desc", C.c_int32)]


class DownloadRequest(C.Structure):
    _fields_ = [("struct_size", C.c_uint32), ("userPin", C.c_char_p), ("resourceId", C.c_int64),
                ("pinType", C.c_int32), ("format", C.c_char_p), ("ip", C.c_char_p)]


# As an older header had it, without caFile: struct_size tells the library.
class GatewayConfig(C.Structure):
    _fields_ = [("struct_size", C.c_uint32), ("baseUrl", C.c_char_p), ("region", C.c_char_p),
                ("serviceName", C.c_char_p), ("accessKeyId", C.c_char_p),
                ("secretAccessKey", C.c_char_p)]


RELEASE = C.CFUNCTYPE(None, C.c_void_p)
# Lists come as `count` pointers, one to each record.
MUSIC_LIST = C.CFUNCTYPE(None, C.c_void_p, C.c_int32, C.c_int32, C.c_int32,
                         C.POINTER(C.POINTER(MusicItem)), C.c_size_t)
PROGRESS = C.CFUNCTYPE(None, C.c_void_p, C.c_int64, C.c_int32)
COMPLETE = C.CFUNCTYPE(None, C.c_void_p, C.c_int64, C.c_int32, C.c_int32, C.c_char_p)
VELVO_ACCEPTED = 0


def load(path):
    lib = C.CDLL(path)
    lib.velvo_music_create.restype = C.c_void_p
    lib.velvo_music_destroy.argtypes = [C.c_void_p]
    lib.velvo_set_work_directory.argtypes = [C.c_char_p]
    lib.velvo_configure_gateway.argtypes = [C.POINTER(GatewayConfig)]
    lib.velvo_configure_gateway.restype = C.c_int32
    lib.velvo_search_music.argtypes = [C.c_void_p, C.POINTER(SearchParams), MUSIC_LIST,
                                       C.c_void_p, RELEASE]
    lib.velvo_search_music.restype = C.c_int32
    lib.velvo_download_music.argtypes = [C.c_void_p, C.POINTER(DownloadRequest), PROGRESS,
                                         COMPLETE, C.c_void_p, RELEASE]
    lib.velvo_download_music.restype = C.c_int32
    lib.velvo_local_music_path.argtypes = [C.c_void_p, C.c_int64, C.c_char_p]
    lib.velvo_local_music_path.restype = C.c_void_p  # freed with velvo_string_free
    lib.velvo_string_free.argtypes = [C.c_void_p]
    lib.velvo_code_text.argtypes = [C.c_int32]
    lib.velvo_code_text.restype = C.c_char_p
    lib.velvo_version.restype = C.c_uint32
    return lib


class Answer:
    """One answer from a worker thread, and the release that must follow it."""

    def __init__(self):
        self.done = threading.Event()
        self.released = threading.Event()
        self.events = []
        self.value = None

    def release(self, _user):
        self.events.append("release")
        self.released.set()


def start_gateway(binary, environment):
    gateway = subprocess.Popen([binary, "--port", "0"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=environment, text=True)
    port = gateway.stdout.readline().strip()
    if not port.isdigit():
        gateway.kill()
        raise SystemExit("velvo-gateway did not start")
    return gateway, int(port)


def main():
    library, gateway_binary = sys.argv[1], sys.argv[2]
    keys = {"VELVO_ACCESS_KEY_ID": "PY000000000000000000000000000D01",
            "VELVO_SECRET_ACCESS_KEY": "PY000000000000000000000000000SEC",
            "VELVO_GATEWAY_SERVICE": "velvopython01", "VELVO_GATEWAY_REGION": "cn-north-1"}
    environment = {k: v for k, v in os.environ.items() if not k.startswith("VELVO_")}
    environment.update(keys)
    gateway, port = start_gateway(gateway_binary, environment)
    failures = []
    try:
        lib = load(library)
        version = lib.velvo_version()
        print("python host: library %d.%d.%d" % (version >> 16, (version >> 8) & 0xFF, version & 0xFF))
        config = GatewayConfig(C.sizeof(GatewayConfig), b"http://127.0.0.1:%d" % port,
                               b"cn-north-1", b"velvopython01",
                               keys["VELVO_ACCESS_KEY_ID"].encode(),
                               keys["VELVO_SECRET_ACCESS_KEY"].encode())
        if lib.velvo_configure_gateway(C.byref(config)) != 1:
            raise SystemExit("python host: configure_gateway refused the settings")
        with tempfile.TemporaryDirectory() as work:
            lib.velvo_set_work_directory((work + "/").encode())
            music = lib.velvo_music_create()
            try:
                run(lib, music, work, failures)
            finally:
                lib.velvo_music_destroy(music)
    finally:
        gateway.terminate()
        gateway.wait()
    for failure in failures:
        print("python host: FAILED " + failure)
    if failures:
        return 1
    print("python host: ok")
    return 0


def run(lib, music, work, failures):
    searched = Answer()

    def on_list(_user, success, code, total, items, count):
        records = [items[i].contents for i in range(count)]
        tracks = [(r.id, r.assetFormat.decode(), r.duration, r.displayTitle.decode(),
                   [r.genres[g].contents.code.decode() for g in range(r.genreCount)])
                  for r in records]
        searched.short = [r.id for r in records if r.struct_size < C.sizeof(MusicItem)]
        searched.value = (success, code, total, tracks)
        searched.events.append("list")
        searched.done.set()

    on_list_c, release_c = MUSIC_LIST(on_list), RELEASE(searched.release)
    # As VELVO_SEARCH_PARAMS_INIT gives it: the first page of 20.
    params = SearchParams(struct_size=C.sizeof(SearchParams), page=1, perpage=20)
    status = lib.velvo_search_music(music, C.byref(params), on_list_c, None, release_c)
    if status != VELVO_ACCEPTED:
        failures.append("search refused: %s" % lib.velvo_code_text(status).decode())
        return
    if not searched.released.wait(30):
        failures.append("search: no answer and release within 30 s")
        return
    success, code, total, tracks = searched.value
    if searched.events != ["list", "release"] or success != 1 or not tracks:
        failures.append("search: events %s, success %d, code %d (%s)" %
                        (searched.events, success, code, lib.velvo_code_text(code).decode()))
        return
    if searched.short:
        failures.append("search: records shorter than this host's: %s" % searched.short)
    track_id, track_format, duration, title, _genres = min(tracks, key=lambda t: t[2])
    print("python host: search found %d tracks of %d; track %d (%s), %d s, %s" %
          (len(tracks), total, track_id, title, duration, track_format))

    downloaded = Answer()
    percents = []

    def on_progress(_user, _id, percent):
        percents.append(percent)

    def on_complete(_user, _id, success, code, path):
        downloaded.value = (success, code, path.decode())
        downloaded.events.append("complete")
        downloaded.done.set()

    progress_c, complete_c = PROGRESS(on_progress), COMPLETE(on_complete)
    release_c = RELEASE(downloaded.release)
    request = DownloadRequest(C.sizeof(DownloadRequest), b"python-host", track_id, 0,
                              track_format.encode(), b"127.0.0.1")
    status = lib.velvo_download_music(music, C.byref(request), progress_c, complete_c, None,
                                      release_c)
    if status != VELVO_ACCEPTED:
        failures.append("download refused: %s" % lib.velvo_code_text(status).decode())
        return
    if not downloaded.released.wait(60):
        failures.append("download: no outcome and release within 60 s")
        return
    success, code, path = downloaded.value
    if downloaded.events != ["complete", "release"] or success != 1 or code != 0:
        failures.append("download: events %s, success %d, code %d (%s)" %
                        (downloaded.events, success, code, lib.velvo_code_text(code).decode()))
        return
    if not percents or percents[-1] != 100 or percents != sorted(percents):
        failures.append("download: progress %s" % percents)
    expected = os.path.join(work, "music", "%d.%s" % (track_id, track_format))
    if path != expected or not os.path.isfile(path) or os.path.getsize(path) == 0:
        failures.append("download: cache file %r, expected %r" % (path, expected))
        return
    local = lib.velvo_local_music_path(music, track_id, track_format.encode())
    if not local or C.string_at(local).decode() != path:
        failures.append("local_music_path does not name the downloaded file")
    lib.velvo_string_free(local)
    print("python host: downloaded %d bytes into %s" % (os.path.getsize(path), path))


if __name__ == "__main__":
    sys.exit(main())
