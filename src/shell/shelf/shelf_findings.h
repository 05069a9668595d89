#pragma once
// Reports that pass every call of a job engine on to the report they wrap
// and keep, on the side, what the job left out that a DOS BBS could not
// open.
#include <string>

#include "convert/conversion_report.h"
#include "scan/directory_scan.h"
#include "shell/shelf/shelf_report.h"

namespace vlm::shelf {

// Told each finding as it comes.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void found(Finding what, const std::string& dos_path) = 0;
};

class ScanFindings : public ScanReport {
 public:
  // `drive` ("D:") is put before the paths the scan gives below it.
  ScanFindings(ScanReport& inner, FindingSink& sink, std::string drive)
      : inner_(inner), sink_(sink), drive_(std::move(drive)) {}
  void tick() override { inner_.tick(); }
  void listed(const std::string& line) override { inner_.listed(line); }
  void skipped(ScanSkip why, const std::string& path, const dos::Failure& failure) override;
  bool wants_unopenable() const override { return true; }
  void unopenable(const std::string& path) override;
  void started() override { inner_.started(); }
  void failed(ScanFailure why, const std::string& path) override { inner_.failed(why, path); }
  void finished() override { inner_.finished(); }

 private:
  ScanReport& inner_;
  FindingSink& sink_;
  std::string drive_;
};

class ConversionFindings : public ConversionReport {
 public:
  ConversionFindings(ConversionReport& inner, FindingSink& sink) : inner_(inner), sink_(sink) {}
  void tick() override { inner_.tick(); }
  OpenAnswer open_failed(OpenFailure what, const std::string& path) override {
    return inner_.open_failed(what, path);
  }
  void script_file(const std::string& path, const std::string& name) override { inner_.script_file(path, name); }
  void script_opened() override { inner_.script_opened(); }
  void directory(const std::string& tag, const std::string& path) override;
  void entry(const std::string& line) override { inner_.entry(line); }
  void skipped(SkipReason why, const std::string& what, const dos::Failure& failure) override;
  void finished(const std::optional<RunFailure>& failure) override { inner_.finished(failure); }
  void repaired(const std::string& line) override { inner_.repaired(line); }

 private:
  ConversionReport& inner_;
  FindingSink& sink_;
  std::string directory_;  // of the entries that follow
};

}  // namespace vlm::shelf
