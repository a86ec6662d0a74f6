// What the user chose for a check's report (CheckOptions), and where a run reads it from as it
// needs it: the settings file keeps them, the front ends let the user change them mid-run.
#pragma once

namespace check {

struct CheckOptions {
  bool include_clean = false;  // write the clean file line
  bool detailed = true;        // write the detailed frame error and STA count lines
  bool duration = false;       // write the duration line
  // Report frames of every DV format, each at its own block count and frame rate; off, only
  // 625/50 DV25 frames (and each channel of a 625/50 frame of several as a frame of its own).
  bool all_formats = false;
};

// Read at each use, so a change made during a run applies from its next use.
class OptionsSource {
 public:
  virtual ~OptionsSource() = default;
  virtual CheckOptions Options() const = 0;
};

class FixedOptions : public OptionsSource {
 public:
  explicit FixedOptions(CheckOptions options) : options_(options) {}
  CheckOptions Options() const override { return options_; }

 private:
  CheckOptions options_;
};

}  // namespace check
