// The decoder on Windows: Media Foundation's source reader (mfplat,
// mfreadwrite, parts of Windows) decodes the track; where the reader does
// not convert to the host's format itself (Wine's refuses to change the
// rate), the Audio Resampler DSP does. With sound, our own sound plays the
// same decoded frames through waveOut; a machine without a sound device
// keeps the sound's pace by the clock alone. A track still downloading is
// read through a byte stream over its arriving bytes, whose reads wait for
// them (the decoding holds meanwhile, and the sound with it). Every Media
// Foundation and waveOut object lives on the decoder's own library thread.
#include "platform/AudioDecoder.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mftransform.h>
#include <wmcodecdsp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Utf8.h"
#include "platform/LibraryThreads.h"
#include "platform/win/ArrivingStream.h"

// In mfplat since Windows 7, declared in the Windows SDK's mfidl.h but not
// in every MinGW-w64 one; the same declaration again is harmless.
extern "C" HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream* stream, IMFByteStream** byteStream);

namespace velvo_platform {
namespace {

using Clock = std::chrono::steady_clock;

// A COM pointer released on every path.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { reset(); }
  void reset() {
    if (p != nullptr) p->Release();
    p = nullptr;
  }
  T** out() {
    reset();
    return &p;
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
  explicit operator bool() const { return p != nullptr; }

 private:
  T* p = nullptr;
};

constexpr DWORD kAudioStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
// With sound: how far the decoder runs ahead of what plays.
constexpr std::int64_t kSoundLeadMs = 60;

HRESULT pcmType(int rate, int channels, IMFMediaType** made) {
  Com<IMFMediaType> type;
  HRESULT hr = MFCreateMediaType(type.out());
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  if (SUCCEEDED(hr) && rate > 0) {
    hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<UINT32>(rate));
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(channels));
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, static_cast<UINT32>(2 * channels));
    if (SUCCEEDED(hr)) {
      hr = type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, static_cast<UINT32>(2 * channels * rate));
    }
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
  }
  if (SUCCEEDED(hr)) {
    *made = type.get();
    (*made)->AddRef();
  }
  return hr;
}

// Our sound: waveOut when the machine has an output device, else a clock
// that runs while the sound would play.
class Sound {
 public:
  Sound(int rate, int channels) : rate(rate), channels(channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(2 * channels);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) device = nullptr;
    if (device != nullptr) waveOutPause(device);
  }
  ~Sound() {
    if (device == nullptr) return;
    waveOutReset(device);
    reclaim(true);
    waveOutClose(device);
  }
  void setRunning(bool run) {
    if (run == running) return;
    running = run;
    if (device != nullptr) {
      if (run) {
        waveOutRestart(device);
      } else {
        waveOutPause(device);
      }
    }
    if (run) {
      runningSince = Clock::now();
    } else {
      clockFrames += elapsedFrames();
    }
  }
  // Drops what is queued; the sound goes on from `frame`.
  void restartAt(std::int64_t frame) {
    if (device != nullptr) {
      waveOutReset(device);
      reclaim(true);
      if (!running) waveOutPause(device);
    }
    baseFrame = frame;
    submitted = 0;
    clockFrames = 0;
    runningSince = Clock::now();
  }
  void play(const std::int16_t* pcm, int frames) {
    submitted += frames;
    if (device == nullptr) return;
    reclaim(false);
    queued.emplace_back();
    Buffer& buffer = queued.back();
    buffer.samples.assign(pcm, pcm + static_cast<std::size_t>(frames) * channels);
    buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
    buffer.header.dwBufferLength = static_cast<DWORD>(buffer.samples.size() * sizeof(std::int16_t));
    if (waveOutPrepareHeader(device, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR ||
        waveOutWrite(device, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR) {
      queued.pop_back();
    }
  }
  // Frames played since the last restart. A device never counts ahead of
  // the clock by more than a little: one that takes buffers without
  // playing them (a machine without sound hardware) keeps the clock's pace.
  std::int64_t playedFrames() {
    std::int64_t byClock = clockFrames + (running ? elapsedFrames() : 0);
    if (byClock > submitted) {
      // Everything given has played (the decoder waited for bytes): the
      // clock holds there, as a device does, until more comes.
      clockFrames = submitted;
      runningSince = Clock::now();
      byClock = submitted;
    }
    std::int64_t played = byClock;
    if (device != nullptr) {
      MMTIME time{};
      time.wType = TIME_SAMPLES;
      if (waveOutGetPosition(device, &time, sizeof time) == MMSYSERR_NOERROR) {
        const std::int64_t reported =
            time.wType == TIME_BYTES ? static_cast<std::int64_t>(time.u.cb) / (2 * channels) : time.u.sample;
        played = std::min(reported, byClock + rate / 20);
      }
    }
    return std::min(played, submitted);
  }
  std::int64_t positionFrame() { return baseFrame + playedFrames(); }
  std::int64_t aheadFrames() { return submitted - playedFrames(); }
  void setVolume(int percent) {
    if (device == nullptr) return;
    const DWORD level = static_cast<DWORD>(0xFFFF * percent / 100);
    waveOutSetVolume(device, level | (level << 16));
  }

 private:
  struct Buffer {
    std::vector<std::int16_t> samples;
    WAVEHDR header{};
  };
  std::int64_t elapsedFrames() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - runningSince).count() * rate /
           1000000;
  }
  void reclaim(bool all) {
    while (!queued.empty() && (all || (queued.front().header.dwFlags & WHDR_DONE) != 0)) {
      waveOutUnprepareHeader(device, &queued.front().header, sizeof queued.front().header);
      queued.pop_front();
    }
  }

  const int rate;
  const int channels;
  HWAVEOUT device = nullptr;
  std::deque<Buffer> queued;
  bool running = false;
  std::int64_t baseFrame = 0;
  std::int64_t submitted = 0;
  std::int64_t clockFrames = 0;
  Clock::time_point runningSince = Clock::now();
};

class MfAudioDecoder : public AudioDecoder {
 public:
  MfAudioDecoder(const AudioDecoderOptions& options, DecodedPcmSink& sink) : options(options), sink(sink) {}

  ~MfAudioDecoder() override {
    stopping.store(true);
    // A read waiting for bytes of a download ends, and the decoding with it.
    if (options.arriving) options.arriving->cancelReads();
    if (worker.joinable()) worker.join();
  }

  // Starts the thread, which opens the file; waits for its verdict. A
  // track still downloading is opened on the thread alone, as its bytes
  // come (the source reads some before it opens, the download may not
  // have begun): a failure then reaches the sink.
  bool open(DecoderRefusal& refusal, std::string& reason) {
    std::promise<bool> opened;
    std::future<bool> verdict = opened.get_future();
    try {
      if (options.arriving) {
        worker = LibraryThread([this] {
          std::promise<bool> unheard;
          run(unheard);
        });
        return true;
      }
      worker = LibraryThread([this, &opened] { run(opened); });
    } catch (...) {
      refusal = DecoderRefusal::NoResources;
      reason = "the decoder could not start";
      return false;
    }
    if (verdict.get()) return true;
    worker.join();
    refusal = openRefusal;
    reason = openReason;
    return false;
  }

  void setSoundRunning(bool running) override {
    if (!options.withSound) return;
    // The worker stops the sound a moment later: a paused track reads
    // where it was paused.
    if (!running) frozenFrame.store(soundFrame.load());
    soundWanted.store(running);
  }
  void seek(std::int64_t milliseconds, std::uint32_t epoch) override {
    std::lock_guard<std::mutex> lock(requestLock);
    seekTarget = milliseconds;
    seekEpoch = epoch;
    seekPending.store(true);
    seekInFlight.store(true);
  }
  void setRepeat(bool repeat) override { repeating.store(repeat); }
  void setSoundVolume(int percent) override { soundVolume.store(percent); }
  std::int64_t lengthMs() override { return length.load(); }
  std::int64_t soundPositionMs() override {
    if (!options.withSound) return -1;
    if (seekInFlight.load()) {
      std::lock_guard<std::mutex> lock(requestLock);
      return seekTarget;
    }
    const std::int64_t frame = soundWanted.load() ? soundFrame.load() : frozenFrame.load();
    return frame * 1000 / options.sampleRate;
  }

 private:
  void refuse(DecoderRefusal refusal, const std::string& reason, HRESULT hr) {
    openRefusal = refusal;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
    openReason = reason + " (" + code + ")";
  }

  // A refusal of a track still downloading: the download's own failure
  // when it failed (the bytes never came), else the decoder's.
  void refuseArriving(const std::string& reason, HRESULT hr) {
    if (options.arriving->failed()) {
      openRefusal = DecoderRefusal::CannotDecode;
      openReason = options.arriving->failureReason();
      if (openReason.empty()) openReason = "the download failed";
      return;
    }
    refuse(DecoderRefusal::CannotDecode, reason, hr);
  }

  // The reader of a track still downloading: a byte stream over its
  // arriving bytes, named by the cache file it becomes, whose suffix (and
  // type, where we know it) says the format as a file's would.
  bool openArrivingReader(const std::wstring& path) {
    Com<IStream> stream;
    *stream.out() = makeArrivingStream(options.arriving, path);
    if (!stream) {
      refuse(DecoderRefusal::NoResources, "no memory", E_OUTOFMEMORY);
      return false;
    }
    Com<IMFByteStream> bytes;
    HRESULT hr = MFCreateMFByteStreamOnStream(stream.get(), bytes.out());
    if (FAILED(hr)) {
      refuse(DecoderRefusal::NoResources, "the track's bytes cannot be read", hr);
      return false;
    }
    Com<IMFAttributes> attributes;
    if (SUCCEEDED(bytes->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(attributes.out())))) {
      attributes->SetString(MF_BYTESTREAM_ORIGIN_NAME, path.c_str());
      const wchar_t* type = contentType(path);
      if (type != nullptr) attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, type);
    }
    Com<IMFSourceResolver> resolver;
    hr = MFCreateSourceResolver(resolver.out());
    MF_OBJECT_TYPE made = MF_OBJECT_INVALID;
    Com<IUnknown> object;
    if (SUCCEEDED(hr)) {
      hr = resolver->CreateObjectFromByteStream(
          bytes.get(), path.c_str(),
          MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_CONTENT_DOES_NOT_HAVE_TO_MATCH_EXTENSION_OR_MIME_TYPE |
              MF_RESOLUTION_READ,
          nullptr, &made, object.out());
    }
    Com<IMFMediaSource> source;
    if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(source.out()));
    if (FAILED(hr)) {
      refuseArriving("the track cannot be decoded", hr);
      return false;
    }
    // The reader shuts the source down when it goes.
    hr = MFCreateSourceReaderFromMediaSource(source.get(), nullptr, reader.out());
    if (FAILED(hr)) {
      source->Shutdown();
      refuseArriving("the track cannot be decoded", hr);
      return false;
    }
    return true;
  }

  // The type of a few formats by suffix, beside the name's own hint.
  static const wchar_t* contentType(const std::wstring& path) {
    const std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos) return nullptr;
    std::wstring suffix = path.substr(dot + 1);
    for (wchar_t& c : suffix) {
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    static const struct {
      const wchar_t* suffix;
      const wchar_t* type;
    } kTypes[] = {{L"mp3", L"audio/mpeg"}, {L"wav", L"audio/wav"}, {L"wma", L"audio/x-ms-wma"},
                  {L"m4a", L"audio/mp4"},  {L"aac", L"audio/aac"}, {L"flac", L"audio/flac"}};
    for (const auto& known : kTypes) {
      if (suffix == known.suffix) return known.type;
    }
    return nullptr;
  }

  // Makes the reader and, where it does not convert, the resampler.
  bool openReader() {
    std::wstring path;
    try {
      path = velvo::base::decodeUtf8(options.path);
    } catch (...) {
      refuse(DecoderRefusal::NoResources, "no memory", E_OUTOFMEMORY);
      return false;
    }
    HRESULT hr = S_OK;
    if (options.arriving) {
      if (!openArrivingReader(path)) return false;
    } else {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        openRefusal = DecoderRefusal::MissingFile;
        openReason = "no such file";
        return false;
      }
      hr = MFCreateSourceReaderFromURL(path.c_str(), nullptr, reader.out());
      if (FAILED(hr)) {
        refuse(DecoderRefusal::CannotDecode, "the file cannot be decoded", hr);
        return false;
      }
    }
    reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    hr = reader->SetStreamSelection(kAudioStream, TRUE);
    if (FAILED(hr)) {
      refuse(DecoderRefusal::CannotDecode, "the file holds no audio", hr);
      return false;
    }
    Com<IMFMediaType> wanted;
    hr = pcmType(options.sampleRate, options.channels, wanted.out());
    if (SUCCEEDED(hr)) hr = reader->SetCurrentMediaType(kAudioStream, nullptr, wanted.get());
    if (FAILED(hr)) {
      // The reader decodes to 16-bit PCM of the file's own rate and
      // channels; the resampler makes the host's format of that.
      Com<IMFMediaType> native;
      hr = pcmType(0, 0, native.out());
      if (SUCCEEDED(hr)) hr = reader->SetCurrentMediaType(kAudioStream, nullptr, native.get());
      if (FAILED(hr)) {
        refuse(DecoderRefusal::CannotDecode, "the file cannot be decoded", hr);
        return false;
      }
      Com<IMFMediaType> decoded;
      hr = reader->GetCurrentMediaType(kAudioStream, decoded.out());
      UINT32 rate = 0;
      UINT32 channels = 0;
      if (SUCCEEDED(hr)) hr = decoded->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
      if (SUCCEEDED(hr)) hr = decoded->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
      Com<IMFMediaType> input;
      if (SUCCEEDED(hr)) hr = pcmType(static_cast<int>(rate), static_cast<int>(channels), input.out());
      if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_CResamplerMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                              reinterpret_cast<void**>(resampler.out()));
      }
      if (SUCCEEDED(hr)) hr = resampler->SetInputType(0, input.get(), 0);
      if (SUCCEEDED(hr)) hr = resampler->SetOutputType(0, wanted.get(), 0);
      if (SUCCEEDED(hr)) hr = resampler->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
      if (FAILED(hr)) {
        refuse(DecoderRefusal::CannotDecode, "the decoded audio cannot be converted", hr);
        return false;
      }
    }
    PROPVARIANT duration;
    PropVariantInit(&duration);
    if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE),
                                                   MF_PD_DURATION, &duration)) &&
        duration.vt == VT_UI8) {
      length.store(static_cast<std::int64_t>(duration.uhVal.QuadPart / 10000));
    }
    PropVariantClear(&duration);
    return true;
  }

  void seekReader(std::int64_t milliseconds) {
    PROPVARIANT place;
    PropVariantInit(&place);
    place.vt = VT_I8;
    place.hVal.QuadPart = milliseconds * 10000;
    reader->SetCurrentPosition(GUID_NULL, place);
    PropVariantClear(&place);
    if (resampler) resampler->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    // The reader lands at or before the place: frames before it are dropped.
    dropBefore = milliseconds * options.sampleRate / 1000;
    nextFrame = -1;
    endOfTrack = false;
    endOffered = false;
    soundEndReported = false;
    if (sound) {
      sound->restartAt(dropBefore);
      soundFrame.store(dropBefore);
      frozenFrame.store(dropBefore);
    }
  }

  // Appends the bytes of `sample` to `decoded`.
  static void appendSample(IMFSample* sample, std::vector<std::int16_t>& decoded) {
    Com<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(buffer.out()))) return;
    BYTE* data = nullptr;
    DWORD bytes = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &bytes))) return;
    const auto* pcm = reinterpret_cast<const std::int16_t*>(data);
    decoded.insert(decoded.end(), pcm, pcm + bytes / sizeof(std::int16_t));
    buffer->Unlock();
  }

  // Takes what the resampler has ready.
  void drainResampler(std::vector<std::int16_t>& decoded) {
    for (;;) {
      MFT_OUTPUT_STREAM_INFO info{};
      if (FAILED(resampler->GetOutputStreamInfo(0, &info))) return;
      Com<IMFSample> sample;
      Com<IMFMediaBuffer> buffer;
      const DWORD size = std::max<DWORD>(info.cbSize, static_cast<DWORD>(options.sampleRate / 10 * 2 * options.channels));
      if (FAILED(MFCreateSample(sample.out())) || FAILED(MFCreateMemoryBuffer(size, buffer.out())) ||
          FAILED(sample->AddBuffer(buffer.get()))) {
        return;
      }
      MFT_OUTPUT_DATA_BUFFER output{};
      output.pSample = sample.get();
      DWORD status = 0;
      const HRESULT hr = resampler->ProcessOutput(0, 1, &output, &status);
      if (output.pEvents != nullptr) output.pEvents->Release();
      if (FAILED(hr)) return;  // MF_E_TRANSFORM_NEED_MORE_INPUT, or a failure
      appendSample(sample.get(), decoded);
    }
  }

  // Decodes the next piece into `decoded`; false at the end of the track
  // or on a failure (then `failure` is set).
  bool decodeMore(std::vector<std::int16_t>& decoded, std::int64_t& firstFrame, bool& failure) {
    DWORD flags = 0;
    LONGLONG timestamp = 0;
    Com<IMFSample> sample;
    const HRESULT hr = reader->ReadSample(kAudioStream, 0, nullptr, &flags, &timestamp, sample.out());
    if (FAILED(hr)) {
      failure = true;
      return false;
    }
    if (nextFrame < 0 && sample) nextFrame = timestamp * options.sampleRate / 10000000;
    firstFrame = nextFrame < 0 ? 0 : nextFrame;
    if (resampler) {
      if (sample) {
        drainResampler(decoded);
        resampler->ProcessInput(0, sample.get(), 0);
        drainResampler(decoded);
      }
      if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0) {
        resampler->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
        drainResampler(decoded);
      }
    } else if (sample) {
      appendSample(sample.get(), decoded);
    }
    if (nextFrame >= 0) nextFrame += static_cast<std::int64_t>(decoded.size()) / options.channels;
    return (flags & MF_SOURCE_READERF_ENDOFSTREAM) == 0;
  }

  void run(std::promise<bool>& opened) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
    bool ok = SUCCEEDED(started) && openReader();
    if (FAILED(started)) refuse(DecoderRefusal::NoResources, "Media Foundation did not start", started);
    if (ok && options.withSound) {
      try {
        sound = std::make_unique<Sound>(options.sampleRate, options.channels);
      } catch (...) {
        ok = false;
        refuse(DecoderRefusal::NoResources, "no memory", E_OUTOFMEMORY);
      }
    }
    opened.set_value(ok);
    // Our own cancel is no failure.
    if (!ok && options.arriving && !stopping.load()) sink.failed(openReason);
    if (ok) loop();
    sound.reset();
    resampler.reset();
    reader.reset();
    if (SUCCEEDED(started)) MFShutdown();
    if (SUCCEEDED(com)) CoUninitialize();
  }

  void loop() {
    const int channels = options.channels;
    std::vector<std::int16_t> held;  // decoded frames the sink has not taken
    std::size_t heldOffset = 0;     // in frames
    std::int64_t heldFirst = 0;
    int appliedVolume = 100;
    while (!stopping.load()) {
      if (seekPending.load()) {
        std::int64_t target = 0;
        {
          std::lock_guard<std::mutex> lock(requestLock);
          target = seekTarget;
          epoch = seekEpoch;
          seekPending.store(false);
        }
        held.clear();
        heldOffset = 0;
        seekReader(target);
        if (!seekPending.load()) seekInFlight.store(false);
      }
      if (sound) {
        sound->setRunning(soundWanted.load());
        const int volume = soundVolume.load();
        if (volume != appliedVolume) sound->setVolume(volume);
        appliedVolume = volume;
        soundFrame.store(sound->positionFrame());
      }
      sink.idle();
      if (sound && endOfTrack && held.empty() && sound->aheadFrames() <= 0 && !soundEndReported) {
        soundEndReported = true;
        sink.soundEnded();
      }
      // With sound, decode only as far ahead of what plays as the lead.
      const bool soundFull =
          sound && (!soundWanted.load() || sound->aheadFrames() > kSoundLeadMs * options.sampleRate / 1000);
      if (held.empty() && (endOfTrack || soundFull)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(endOfTrack ? 10 : 2));
        continue;
      }
      if (held.empty()) {
        bool failure = false;
        std::int64_t first = 0;
        const bool more = decodeMore(held, first, failure);
        heldFirst = first;
        heldOffset = 0;
        // Frames before a seek's place, where the reader landed early.
        if (heldFirst < dropBefore) {
          const auto skip = static_cast<std::size_t>(std::min<std::int64_t>(
              dropBefore - heldFirst, static_cast<std::int64_t>(held.size() / channels)));
          heldOffset = skip;
        }
        // A download that failed ends the track as a failure, whatever the
        // source made of the missing bytes: an error or an early end. An
        // early end with the download going on comes only from reads we
        // cancelled: the decoding stops, and no end is reported.
        if (!failure && !more && options.arriving) {
          if (options.arriving->failed()) {
            failure = true;
          } else if (!options.arriving->whole()) {
            held.clear();
            endOfTrack = true;
            endOffered = true;
            soundEndReported = true;
            continue;
          }
        }
        if (failure) {
          if (stopping.load()) continue;  // our own cancel ended the reads
          if (!failedOnce) sink.failed(failureReason());
          failedOnce = true;
          endOfTrack = true;
          held.clear();
          continue;
        }
        if (!more) {
          if (repeating.load()) {
            // Straight on from the start, what is decoded kept.
            const std::vector<std::int16_t> tail(held.begin() + heldOffset * channels, held.end());
            const std::int64_t tailFirst = heldFirst + static_cast<std::int64_t>(heldOffset);
            seekReaderForLoop();
            held = tail;
            heldFirst = tailFirst;
            heldOffset = 0;
          } else {
            endOfTrack = true;
          }
        }
        if (held.size() / channels <= heldOffset) {
          held.clear();
          if (endOfTrack && !endOffered) {
            endOffered = true;
            sink.decodedToEnd(epoch);
          }
          continue;
        }
        if (sound) sound->play(held.data() + heldOffset * channels, static_cast<int>(held.size() / channels - heldOffset));
      }
      const int frames = static_cast<int>(held.size() / channels - heldOffset);
      const int taken = sink.offer(held.data() + heldOffset * channels, frames,
                                   heldFirst + static_cast<std::int64_t>(heldOffset), epoch);
      heldOffset += static_cast<std::size_t>(taken);
      if (taken >= frames || sound) {
        held.clear();
        heldOffset = 0;
        if (endOfTrack && !endOffered) {
          endOffered = true;
          sink.decodedToEnd(epoch);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }

  std::string failureReason() const {
    if (options.arriving && options.arriving->failed()) {
      const std::string reason = options.arriving->failureReason();
      return reason.empty() ? "the download failed" : reason;
    }
    return "decoding failed";
  }

  // A loop's return to the start: the sound and the frames go straight on.
  void seekReaderForLoop() {
    PROPVARIANT place;
    PropVariantInit(&place);
    place.vt = VT_I8;
    place.hVal.QuadPart = 0;
    reader->SetCurrentPosition(GUID_NULL, place);
    PropVariantClear(&place);
    if (resampler) resampler->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    dropBefore = 0;
    nextFrame = -1;
  }

  const AudioDecoderOptions options;
  DecodedPcmSink& sink;
  std::atomic<std::int64_t> length{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> repeating{false};
  std::atomic<bool> soundWanted{false};
  std::atomic<int> soundVolume{100};
  std::atomic<std::int64_t> soundFrame{0};
  std::atomic<std::int64_t> frozenFrame{0};
  // Guards seekTarget and seekEpoch; the command thread and the worker.
  std::mutex requestLock;
  std::atomic<bool> seekPending{false};
  std::atomic<bool> seekInFlight{false};
  std::int64_t seekTarget = 0;
  std::uint32_t seekEpoch = 0;
  // Written by the worker before it answers open, read by open after.
  DecoderRefusal openRefusal = DecoderRefusal::CannotDecode;
  std::string openReason;
  // The worker's own.
  Com<IMFSourceReader> reader;
  Com<IMFTransform> resampler;
  std::unique_ptr<Sound> sound;
  std::uint32_t epoch = 0;
  std::int64_t nextFrame = -1;
  std::int64_t dropBefore = 0;
  bool endOfTrack = false;
  bool endOffered = false;
  bool soundEndReported = false;
  bool failedOnce = false;
  LibraryThread worker;
};

}  // namespace

std::unique_ptr<AudioDecoder> openAudioDecoder(const AudioDecoderOptions& options, DecodedPcmSink& sink,
                                               DecoderRefusal& refusal, std::string& reason) {
  std::unique_ptr<MfAudioDecoder> decoder;
  try {
    decoder = std::make_unique<MfAudioDecoder>(options, sink);
  } catch (...) {
    refusal = DecoderRefusal::NoResources;
    reason = "no memory";
    return nullptr;
  }
  if (!decoder->open(refusal, reason)) return nullptr;
  return decoder;
}

}  // namespace velvo_platform
