// Ogg Vorbis decoding as a sound data source, over the open file or a memory copy of it, and its builder.
#pragma once

#include <memory>
#include <vector>

#include "core/sound/tsounddatasource.h"

class TOggDataSource : public TSoundDataSource {
 public:
  TOggDataSource();
  ~TOggDataSource() override;
  TOggDataSource(const TOggDataSource&) = delete;
  TOggDataSource& operator=(const TOggDataSource&) = delete;

  // Opens name, else name + ".ogg". streamed: the decoder reads the file as it plays; otherwise the
  // compressed file is copied into memory and the file closed. Logs when the data is not Ogg Vorbis.
  virtual bool Open(const TString& name, bool streamed);
  // As Open without streaming, over a file's bytes already in memory; name is for log lines.
  bool OpenBytes(const TString& name, std::vector<unsigned char> bytes);

  // Damaged data (a hole or a broken link) ends the data there: logged once, later reads give 0.
  uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
  uint64_t GetSize() const override { return size_; }
  int GetSampleRate() const override { return rate_; }
  int GetChannels() const override { return channels_; }
  float GetLength() const override { return length_; }

  struct TDecoder;

 private:
  // Opens the decoder over the file (streamed) or the memory copy.
  bool OpenDecoder(bool streamed);
  // One ov_read into out, at most count bytes; a negative result marks the data damaged.
  long Decode(char* out, uint32_t count);
  bool FillCarry(uint32_t frameBytes);

  std::unique_ptr<TDecoder> decoder_;
  TString name_;
  int rate_ = 0;
  int channels_ = 0;
  float length_ = 0.0f;
  uint64_t size_ = 0;
  uint32_t position_ = 0;
  bool damaged_ = false;
  // The decoded frame a read ended inside of, and how far it has been handed out.
  std::vector<char> carry_;
  uint32_t carryAt_ = 0;
  uint32_t carryLength_ = 0;
};

// Sounds opened for preload that are short (below 2 s), or all of them with the setting
// "keepogguncompressed", are decoded once into a memory source.
class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
 public:
  std::shared_ptr<TSoundDataSource> Build(const TString& name, bool streamed) override;
};

// Registers the one Ogg builder under "ogg" (platform start-up), and ".ogg" files as sound assets
// of the asset map.
void RegisterOggDecoder();
