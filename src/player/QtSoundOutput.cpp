/*
 * Plays 16-bit PCM through Qt, with one voice holding the samples, buffer and sink of one started
 * sound. start() adds a voice, so sounds can overlap, even under the same id; stop() and stopAll()
 * end voices by destroying them. A voice that has run out stays in the list until the next start()
 * or stop() sweeps it away.
 */
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "player/SwfSoundOutput.h"

namespace quillon {
namespace {

// A looping sound is laid out end to end in memory up to this size.
constexpr qsizetype kMaxVoiceBytes = qsizetype{1} << 27;

class QtSoundOutput final : public SwfSoundOutput {
 public:
  ~QtSoundOutput() override { stopAll(); }

  void start(uint16_t soundId, const PcmSound& sound, int loops) override {
    std::erase_if(voices_, [](const auto& v) { return !v->active(); });
    if (sound.samples.empty() || sound.sampleRate <= 0) return;
    // The default device is looked up once, for the first sound that has samples, and the answer
    // is kept even when it is null.
    if (!deviceChecked_) {
      device_ = QMediaDevices::defaultAudioOutput();
      deviceChecked_ = true;
    }
    if (device_.isNull()) return;
    QAudioFormat format;
    format.setSampleRate(sound.sampleRate);
    format.setChannelCount(sound.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device_.isFormatSupported(format)) return;

    auto voice = std::make_unique<Voice>();
    voice->soundId = soundId;
    QByteArray once(reinterpret_cast<const char*>(sound.samples.data()),
                    static_cast<qsizetype>(sound.samples.size() * sizeof(int16_t)));
    // The upper bound is the number of passes that fit the limit: at 176400 bytes a pass, 760. A
    // sound above the limit gives 0, which is raised to 1 so that it plays once. The size is not
    // zero, as empty sounds have returned above.
    loops = std::clamp(loops, 1, static_cast<int>(std::max<qsizetype>(1, kMaxVoiceBytes / once.size())));
    voice->data = once.repeated(loops);
    voice->buffer.setData(voice->data);
    voice->buffer.open(QIODevice::ReadOnly);
    voice->sink = std::make_unique<QAudioSink>(device_, format);
    voice->sink->start(&voice->buffer);
    if (voice->sink->error() != QAudio::NoError) return;
    voices_.push_back(std::move(voice));
  }

  [[nodiscard]] bool isPlaying(uint16_t soundId) const override {
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const auto& v) { return v->soundId == soundId && v->active(); });
  }

  void stop(uint16_t soundId) override {
    std::erase_if(voices_, [&](const auto& v) { return v->soundId == soundId || !v->active(); });
  }

  void stopAll() override { voices_.clear(); }

 private:
  // Members are destroyed in reverse order, so the sink goes before the buffer it reads. Voices
  // are held by pointer because the sink keeps the buffer's address, which must not change when
  // the vector grows.
  struct Voice {
    uint16_t soundId = 0;
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<QAudioSink> sink;
    [[nodiscard]] bool active() const { return sink && sink->state() == QAudio::ActiveState; }
    ~Voice() {
      if (sink) sink->stop();
    }
  };

  bool deviceChecked_ = false;
  QAudioDevice device_;
  std::vector<std::unique_ptr<Voice>> voices_;
};

}  // namespace

std::unique_ptr<SwfSoundOutput> makeQtSoundOutput() { return std::make_unique<QtSoundOutput>(); }

}  // namespace quillon
