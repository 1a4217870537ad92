/*
 * Routes the player's text commands either to the system's playback device or to a
 * PcmPlaybackDevice; the choice is made when a track opens and holds until it closes. send splits
 * a command into words, and pcmCommand turns those words into device calls. Unless the output is
 * Local, the open PCM track's stream is shared through one pointer under streamLock, from which
 * either read pulls or the chunk thread pushes. Where pusherLock and streamLock are held together,
 * pusherLock is taken first.
 */
#include "audio/MusicOutputs.h"

#include <cwchar>
#include <utility>
#include <vector>

#include "audio/DeviceErrors.h"
#include "base/Utf8.h"
#include "platform/MciCommand.h"
#include "platform/PlaybackEndPost.h"

namespace velvo_audio {
namespace {

// The words of a command; a quoted word (the open command's path) is one
// word without its quotation marks.
std::vector<std::wstring> commandWords(const std::wstring& command) {
  std::vector<std::wstring> words;
  std::size_t at = 0;
  while (at < command.size()) {
    if (command[at] == L' ') {
      ++at;
      continue;
    }
    if (command[at] == L'"') {
      // For example, open "C:\my music\7.mp3" alias track gives four words, the second being C:\my
      // music\7.mp3. Without a closing quotation mark the rest of the command is the word, and
      // `at` then lies past the end, which finishes the loop.
      const std::size_t close = command.find(L'"', at + 1);
      const std::size_t end = close == std::wstring::npos ? command.size() : close;
      words.push_back(command.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    const std::size_t end = command.find(L' ', at);
    words.push_back(command.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
    at = end == std::wstring::npos ? command.size() : end;
  }
  return words;
}

std::uint32_t sendToSystem(const std::wstring& command, wchar_t* reply, unsigned int replyLength,
                           HWND window) {
  return velvo_platform::sendPlaybackCommand(command.c_str(), reply, replyLength, window);
}

// A caller without a reply buffer gets success and no text. Otherwise the text must fit with its
// terminator: "2500" needs a length of 5, and a length of 4 gives kParamOverflow with the buffer
// untouched.
std::uint32_t answer(const std::wstring& text, wchar_t* reply, unsigned int replyLength) {
  if (reply == nullptr || replyLength == 0) return 0;
  if (text.size() + 1 > replyLength) return device_error::kParamOverflow;
  std::wmemcpy(reply, text.c_str(), text.size() + 1);
  return 0;
}

// Accepts plain digits only, so a sign such as in "-5" is refused. The limit of 12 digits keeps
// the sum far inside 64 bits.
bool number(const std::wstring& word, std::int64_t& value) {
  if (word.empty() || word.size() > 12) return false;
  value = 0;
  for (wchar_t c : word) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  return true;
}

}  // namespace

MusicOutputs::MusicOutputs() = default;

// The chunk thread's source captures `this`, so that thread is stopped before any member is
// destroyed.
MusicOutputs::~MusicOutputs() {
  {
    std::lock_guard<std::mutex> lock(pusherLock);
    pusher.stop();
  }
  closeTrack();
}

void MusicOutputs::setOutput(MusicOutput output) { chosen.store(output); }

bool MusicOutputs::setFormat(const PcmFormat& format) {
  if (format.sampleRate < 8000 || format.sampleRate > 48000) return false;
  if (format.channels < 1 || format.channels > 2) return false;
  // The lock keeps rate and channels together: format() can't copy the rate of one setting with
  // the channel count of another.
  std::lock_guard<std::mutex> lock(settingsLock);
  pcmFormat = format;
  return true;
}

PcmFormat MusicOutputs::format() const {
  std::lock_guard<std::mutex> lock(settingsLock);
  return pcmFormat;
}

bool MusicOutputs::setPublishVolume(int percent) {
  if (percent < 0 || percent > 100) return false;
  volume.store(percent);
  return true;
}

void MusicOutputs::setCallback(PcmCallback given) {
  // Declared outside the locked block, so destroying the host's old callable, and whatever it
  // captured, doesn't happen under settingsLock.
  PcmCallback old;  // released after the lock
  {
    std::lock_guard<std::mutex> lock(settingsLock);
    old = std::move(callback);
    callback = std::move(given);
    pushing.store(static_cast<bool>(callback));
  }
  restartPusher();
}

void MusicOutputs::restartPusher() {
  PcmCallback call;
  {
    std::lock_guard<std::mutex> lock(settingsLock);
    call = callback;
  }
  // The old chunk thread is stopped before streamLock is taken, because its source needs that lock
  // for every chunk. With no shared stream or no callable, the pusher simply stays stopped.
  std::lock_guard<std::mutex> lock(pusherLock);
  pusher.stop();
  std::shared_ptr<PcmStream> open;
  std::int64_t id = 0;
  {
    std::lock_guard<std::mutex> swap(streamLock);
    if (!openStream || !call) return;
    open = openStream;
    id = openTrackId;
  }
  const PcmFormat format = open->format();
  // A hundredth of the sample rate is 10 ms of sound, such as 441 frames at 44100 Hz. The callable
  // and id are captured as copies, so delivering a chunk needs neither settingsLock nor
  // streamLock.
  pusher.start(
      format.sampleRate / 100, format.channels,
      [this](std::int16_t* out, int frames, std::int64_t* positionMs) {
        std::lock_guard<std::mutex> lock(streamLock);
        return takeLocked(out, frames, positionMs);
      },
      [call, id](const std::int16_t* pcm, int frames, std::int64_t positionMs) {
        call(id, pcm, frames, positionMs);
      });
}

// Gives 0 while a callable is set, so the host and the chunk thread don't each get part of the
// track. A busy lock gives 0 too, so 0 frames doesn't mean that the track has ended.
int MusicOutputs::read(std::int16_t* out, int frames, std::int64_t* positionMs) {
  if (pushing.load()) return 0;
  std::unique_lock<std::mutex> lock(streamLock, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  return takeLocked(out, frames, positionMs);
}

int MusicOutputs::takeLocked(std::int16_t* out, int frames, std::int64_t* positionMs) {
  if (!openStream) return 0;
  // The volume is loaded for each pull, so a change applies from the next one without reopening
  // the track.
  return openStream->pull(out, frames, positionMs, volume.load());
}

void MusicOutputs::streamNext(const std::string& path, std::shared_ptr<velvo_platform::ArrivingFile> arriving) {
  std::shared_ptr<velvo_platform::ArrivingFile> old;  // let go after the lock
  std::lock_guard<std::mutex> lock(settingsLock);
  old = std::move(streamFile);
  streamFile = std::move(arriving);
  streamPath = streamFile ? path : std::string();
}

// Hands the download over once: the move leaves streamFile null, so a second open of the same path
// is an ordinary one. An open of another path leaves it waiting.
std::shared_ptr<velvo_platform::ArrivingFile> MusicOutputs::takeStream(const std::string& path) {
  std::lock_guard<std::mutex> lock(settingsLock);
  if (!streamFile || streamPath != path) return nullptr;
  streamPath.clear();
  return std::move(streamFile);
}

std::uint32_t MusicOutputs::openTrack(const std::string& path,
                                      std::shared_ptr<velvo_platform::ArrivingFile> arriving) {
  const MusicOutput output = chosen.load();
  // The system's device cannot play a file that still grows: a streamed
  // track in Local mode is our own sound, without PCM for the host.
  const bool local = output == MusicOutput::Local;
  std::unique_ptr<PcmPlaybackDevice> opened;
  std::string reason;
  const std::uint32_t error = PcmPlaybackDevice::open(path, format(), output != MusicOutput::Publish, opened,
                                                      reason, std::move(arriving));
  // A failed open leaves `device` null, so the next open chooses its output afresh.
  if (error != 0) return error;
  device = std::move(opened);
  // In Local mode openStream stays null, so read gives 0 and restartPusher starts nothing.
  if (!local) {
    std::lock_guard<std::mutex> swap(streamLock);
    openStream = device->stream();
    openTrackId = trackId.load();
  }
  restartPusher();
  return 0;
}

// The order matters: the chunk thread ends first, then the swap waits for a read in progress, and
// later reads find null. Only then is the device destroyed.
void MusicOutputs::closeTrack() {
  if (!device) return;
  {
    std::lock_guard<std::mutex> lock(pusherLock);
    pusher.stop();
  }
  {
    std::lock_guard<std::mutex> swap(streamLock);
    openStream = nullptr;
  }
  device.reset();
}

std::uint32_t MusicOutputs::send(const std::wstring& command, wchar_t* reply,
                                 unsigned int replyLength, HWND window) {
  std::vector<std::wstring> words;
  try {
    words = commandWords(command);
  } catch (...) {
    return device_error::kOutOfMemory;
  }
  if (words.empty()) return sendToSystem(command, reply, replyLength, window);
  const std::wstring& verb = words[0];
  // The output is consulted only when nothing is open. A track opened in Local keeps going to the
  // system even if the host then chooses Publish, until its close clears localOpen. A waiting
  // download is looked for first, since it needs a PCM device in Local mode too.
  if (verb == L"open" && !localOpen && !device) {
    try {
      const std::string path = words.size() < 2 ? std::string() : velvo::base::encodeUtf8(words[1]);
      std::shared_ptr<velvo_platform::ArrivingFile> arriving = takeStream(path);
      if (arriving || chosen.load() != MusicOutput::Local) {
        if (words.size() < 2) return device_error::kFileNotFound;
        return openTrack(path, std::move(arriving));
      }
    } catch (...) {
      return device_error::kOutOfMemory;
    }
  }
  // Also reached by an open while a PCM track is still open; pcmCommand has no such verb and
  // answers kUnrecognizedCommand.
  if (device) {
    return pcmCommand(verb, words.data(), words.size(), reply, replyLength, window);
  }
  const std::uint32_t error = sendToSystem(command, reply, replyLength, window);
  if (verb == L"open" && error == 0) localOpen = true;
  // The player takes a track as closed whatever the answer.
  if (verb == L"close") localOpen = false;
  return error;
}

std::uint32_t MusicOutputs::pcmCommand(const std::wstring& verb, const std::wstring* words,
                                       std::size_t count, wchar_t* reply, unsigned int replyLength,
                                       HWND window) {
  // Flags are looked for from the third word on, past the verb and the device name, so a device
  // named "repeat" wouldn't loop the track.
  auto has = [&](const wchar_t* word) {
    for (std::size_t i = 2; i < count; ++i) {
      if (words[i] == word) return true;
    }
    return false;
  };
  if (verb == L"play") {
    // Without the notify flag `end` stays empty, and the device is given no end report to post.
    std::function<void(unsigned)> end;
    if (has(L"notify")) end = velvo_platform::playbackEndPoster(window);
    return device->play(std::move(end), has(L"repeat"));
  }
  if (verb == L"stop") return device->stop();
  if (verb == L"pause") return device->pause();
  if (verb == L"resume") return device->resume();
  if (verb == L"close") {
    closeTrack();
    return 0;
  }
  if (verb == L"seek") {
    // "seek track to 1500" has four words, and the last one is the target. The words start and end
    // are tried before the number, so any other text there gives kBadInteger.
    if (count < 4 || words[2] != L"to") return device_error::kUnrecognizedKeyword;
    if (words[3] == L"start") return device->seek(0);
    if (words[3] == L"end") return device->seekToEnd();
    std::int64_t target = 0;
    if (!number(words[3], target)) return device_error::kBadInteger;
    return device->seek(target);
  }
  if (verb == L"status") {
    if (count < 3) return device_error::kUnrecognizedKeyword;
    try {
      if (words[2] == L"length") return answer(std::to_wstring(device->lengthMs()), reply, replyLength);
      if (words[2] == L"position") return answer(std::to_wstring(device->positionMs()), reply, replyLength);
      if (words[2] == L"mode") return answer(velvo::base::decodeUtf8(device->mode()), reply, replyLength);
      if (words[2] == L"buffered") return answer(std::to_wstring(device->bufferedMs()), reply, replyLength);
    } catch (...) {
      return device_error::kOutOfMemory;
    }
    return device_error::kUnrecognizedKeyword;
  }
  if (verb == L"setaudio") {
    std::int64_t permille = 0;
    if (count < 5 || words[2] != L"volume" || words[3] != L"to") return device_error::kUnrecognizedKeyword;
    if (!number(words[4], permille)) return device_error::kBadInteger;
    return device->setVolume(static_cast<int>(permille));
  }
  return device_error::kUnrecognizedCommand;
}

}  // namespace velvo_audio
