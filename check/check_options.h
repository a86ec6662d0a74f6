// What the user chose for a check's report (CheckOptions), and where a run reads it from as it
// needs it: the settings file keeps them, the front ends let the user change them mid-run.
#pragma once

namespace check {

struct CheckOptions {
  bool include_clean = false;  // write the clean file line
  bool detailed = true;        // write the detailed frame error and STA count lines
  bool duration = false;       // write the duration line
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
