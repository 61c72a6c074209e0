/*
 * Steps one plant model through every sample of the recording and formats its readings into two
 * text files per day. writeRecording owns the model and hands it to writeDay day by day, so the
 * noise sequence runs on across midnight and the days must be written in order. writeDay sends
 * each sample through two buffered files, M and T, and reports a failure as a non-empty string,
 * which ends the recording at once.
 */
#include "tools/make_recording/recording_writer.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "input_provider/sensor_tables.h"
#include "tools/make_recording/plant_model.h"
#include "tools/make_recording/sensor_slots.h"

namespace {

// A file written through one large buffer: a recorded day at one sample a
// second is over a hundred megabytes, so the formatting must stay cheap.
class CBufferedFile {
 public:
  explicit CBufferedFile(const std::string& path)
      : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    // The 4096 spare bytes hold the short text that carries the buffer past the flush mark, so it
    // need not reallocate.
    buffer_.reserve(kFlushAt + 4096);
  }
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  void append(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt) flush();
  }
  void appendNumber(double value, int decimals) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    buffer_.append(text, result.ptr);
  }
  void appendInteger(long value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    buffer_.append(text, result.ptr);
  }
  // Writes what is left and closes; false when any write or the close failed.
  bool close() {
    flush();
    // release() gives up ownership first, so the deleter cannot close the file a second time. The
    // flush has to come before it, while file_ still holds the handle.
    const bool closed = std::fclose(file_.release()) == 0;
    return closed && !failed_;
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) {
      failed_ = true;
    }
    // Cleared even after a failed write, so the buffer cannot keep growing; failed_ remembers the
    // failure until close().
    buffer_.clear();
  }

  std::string path_;
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::string buffer_;
  bool failed_ = false;
};

// Angles are a few ten-thousandths of a radian; everything else needs four decimals.
int decimalsOfM(int slotM) { return slotM >= slot::kAngle && slotM < slot::kAngle + 8 ? 7 : 4; }

void appendValue(CBufferedFile& file, double value, int decimals) {
  if (value != value) {
    file.append("nan");  // what the plant's recorder writes for an unreadable value
  } else {
    file.appendNumber(value, decimals);
  }
}

std::string writeDay(const CRecordingOptions& options, int dayIndex, CPlantModel& model,
                     std::vector<std::string>& written) {
  const std::string prefix = options.folder + "/" + recordingDayPrefix(options, dayIndex);
  CBufferedFile fileM(prefix + "M.stress");
  CBufferedFile fileT(prefix + "T.stress");
  for (const CBufferedFile* file : {&fileM, &fileT}) {
    if (!file->isOpen()) return "cannot create " + file->path() + ": " + std::strerror(errno);
  }

  CRecordedSample sample;
  for (long second = 0; second < 86400; second += options.stepSeconds) {
    // The model counts from the start of the recording: second 600 of day index 1 is 87000 here,
    // while the block's header stays 600.
    model.sample(dayIndex * 86400L + second, sample);
    fileM.appendInteger(second);
    fileM.append("\n");
    for (int i = 0; i < kValuesMCount; ++i) {
      if (i == sample.omittedM) continue;
      fileM.append(g_ValueDescM[i].strName);
      fileM.append("_XQ01;");
      appendValue(fileM, sample.valuesM[i], decimalsOfM(i));
      fileM.append("\n");
    }
    fileT.appendInteger(second);
    fileT.append("\n");
    for (int j = 0; j < kValuesTCount; ++j) {
      fileT.append(g_ValueDescT[j].strName);
      fileT.append(";");
      appendValue(fileT, sample.valuesT[j], 4);
      fileT.append("\n");
    }
  }
  for (CBufferedFile* file : {&fileM, &fileT}) {
    if (!file->close()) return "cannot write " + file->path() + ": " + std::strerror(errno);
    // Listed only once closed without error, so when the T file fails here the M path is already
    // in the list.
    written.push_back(file->path());
  }
  return {};
}

}  // namespace

std::string recordingDayPrefix(const CRecordingOptions& options, int dayIndex) {
  std::tm date{};
  date.tm_year = options.year - 1900;
  date.tm_mon = options.month - 1;
  // May run past the end of the month; mktime carries it over, so 28 February 2024 plus 2 days
  // becomes 1 March.
  date.tm_mday = options.day + dayIndex;
  date.tm_hour = 12;  // noon: no daylight-saving shift moves it to another day
  date.tm_isdst = -1;
  std::mktime(&date);
  char text[32];
  std::snprintf(text, sizeof text, "qbx1_%04d_%02d_%02d", date.tm_year + 1900, date.tm_mon + 1,
                date.tm_mday);
  return text;
}

bool writeRecording(const CRecordingOptions& options, std::vector<std::string>& written,
                    std::string& error) {
  CPlantModel model(options.seed, options.stepSeconds, options.noiseLevel);
  for (int day = 0; day < options.days; ++day) {
    error = writeDay(options, day, model, written);
    if (!error.empty()) return false;
  }
  return true;
}
