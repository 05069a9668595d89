#pragma once
// Reports that pass every call of a job engine on to the report they wrap
// and keep, on the side, what the job left out that a DOS BBS could not
// open.
#include <string>

#include "convert/conversion_report.h"
#include "diz/diz_report.h"
#include "scan/directory_scan.h"
#include "shell/shelf/shelf_report.h"

namespace vlm::shelf {

// Told each finding as it comes.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void found(Finding what, const std::string& dos_path) = 0;
};

class ScanFindings : public ForwardingScanReport {
 public:
  // `drive` ("D:") is put before the paths the scan gives below it.
  ScanFindings(ScanReport& inner, FindingSink& sink, std::string drive)
      : ForwardingScanReport(inner), sink_(sink), drive_(std::move(drive)) {}
  void skipped(ScanSkip why, const std::string& path, const dos::Failure& failure) override;
  bool wants_unopenable() const override { return true; }
  void unopenable(const std::string& path) override;

 private:
  FindingSink& sink_;
  std::string drive_;
};

class DizFindings : public diz::DizReport {
 public:
  DizFindings(diz::DizReport& inner, FindingSink& sink) : inner_(inner), sink_(sink) {}
  void archive_failed(const std::string& dos_path, diz::DizOutcome why) override;
  void no_reader(const std::string& dos_path, diz::ArchiveKind kind) override;
  void file_failed(const std::string& dos_path, FileStep step, const std::optional<dos::Failure>& reason) override {
    inner_.file_failed(dos_path, step, reason);
  }

 private:
  diz::DizReport& inner_;
  FindingSink& sink_;
};

class ConversionFindings : public ForwardingConversionReport {
 public:
  ConversionFindings(ConversionReport& inner, FindingSink& sink) : ForwardingConversionReport(inner), sink_(sink) {}
  void directory(const std::string& tag, const std::string& path) override;
  void skipped(SkipReason why, const std::string& what, const dos::Failure& failure) override;

 private:
  FindingSink& sink_;
  std::string directory_;  // of the entries that follow
};

}  // namespace vlm::shelf
