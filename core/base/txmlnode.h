// The forgiving XML reader and writer (TXmlNode trees), its character sources and packed "ZXML" files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/base/tstring.h"

class TFile;

// A byte source for the XML reader.
class TGetChar {
 public:
  virtual ~TGetChar() = default;
  // Steps back one byte; returns c, or -1 when nothing can be stepped back.
  virtual int Unget(int c) = 0;
  // The next byte, or -1 at the end.
  virtual int Get() = 0;
  virtual void Rewind() = 0;

  // Ungets count bytes, last first, stopping at the first refusal; returns the last result.
  int UngetString(const char* bytes, int count);
  // Reads one character: the lead byte and as many followers as a UTF-8 lead from 192 up
  // announces, unchecked. buffer (room for 4) gets the bytes, count their number; the result
  // is the lead as the source gave it.
  int GetUtf8Char(char* buffer, int& count);
  // The line the next byte is on, from 1, for messages that name a place in the text.
  int Line() const { return line_; }

 protected:
  // Keeps the line count as bytes are taken (step 1) and given back (step -1).
  int Counted(int c, int step) {
    if (c == '\n') line_ += step;
    return c;
  }
  int line_ = 1;
};

// Bytes of a file opened for reading through the file layer.
class TGetCharFile : public TGetChar {
 public:
  explicit TGetCharFile(const TString& name);
  ~TGetCharFile() override;
  TGetCharFile(const TGetCharFile&) = delete;
  TGetCharFile& operator=(const TGetCharFile&) = delete;

  int Unget(int c) override;
  int Get() override;
  void Rewind() override;
  // Closes and opens the stored name again (only when a file is open).
  virtual void Reopen();

  bool IsOpen() const { return file_ != nullptr; }
  TFile* GetFile() const { return file_; }

 private:
  TFile* file_;
  TString name_;
  std::string pushedBack_;  // last pushed back first
};

// Bytes of a memory block the caller keeps alive. Bytes come back as signed 8-bit values, so
// non-ASCII bytes read negative (and 0xFF reads as the end).
class TGetCharString : public TGetChar {
 public:
  TGetCharString(const char* text, int size) : text_(text), size_(size) {}

  int Unget(int c) override;
  int Get() override;
  void Rewind() override {
    position_ = 0;
    line_ = 1;
  }

 private:
  const char* text_;
  int32_t position_ = 0;
  int32_t size_;
};

// One element of a parsed tree. Names, attribute names and FindChild compare case-sensitively;
// text is kept as words joined by single blanks.
class TXmlNode {
 public:
  struct Attribute {
    TString name;
    TString value;
    bool quoted;  // written in double quotes, or set by SetAttribute
  };

  TXmlNode();
  explicit TXmlNode(const TString& name);
  virtual ~TXmlNode();
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  // Hooks the parser calls; a subclass may build its own kind of tree.
  virtual TXmlNode* CreateChild(const TString& name);
  virtual void EndElement(const TString& token);
  virtual void AddText(const TString& text, int length);
  virtual void AddAttribute(const TString& name, const TString& value, bool quoted);

  // Parses a plain or packed file into this node. False when the file does not open or its
  // packed block is bad (logged); a malformed plain document still gives what was read.
  bool Load(const TString& fileName);
  // Inflates a "ZXML" block of size bytes and parses it; false (logged) when the block is bad.
  bool LoadPacked(const void* block, size_t size);
  // Reads content into this node until its end tag or the end of input.
  void Parse(TGetChar& source);
  // Reads one tag after its "<"; the new child (to parse into), or null.
  TXmlNode* ParseElement(TGetChar& source, bool& closed);

  const TString& GetName() const { return name_; }
  const TString& GetText() const { return text_; }
  // The line of the source its tag stood on (0 for a node that was not parsed).
  int GetLine() const { return line_; }
  bool HasChildren() const { return !children_.empty(); }
  size_t GetChildCount() const { return children_.size(); }
  TXmlNode* FindChild(const char* name) const;
  void BeginChildren();
  bool NextChild(TString& name, TXmlNode*& node);
  const std::list<std::unique_ptr<TXmlNode>>& GetChildren() const { return children_; }
  const std::list<Attribute>& GetAttributes() const { return attributes_; }

  // Value of the first attribute with exactly that name (empty when none); quoted is filled when given.
  TString GetAttribute(const char* name, bool* quoted = nullptr) const;
  void SetAttribute(const TString& name, const TString& value);
  TXmlNode* AddChild(const char* name);
  void Clear();

  // The subtree as XML text, every element with an explicit end tag, no declaration line.
  TString ToString();
  // Writes the subtree into output at position, which it advances.
  void Write(TString& output, int& position, int indent);

 private:
  void ParseContent(TGetChar& source, int depth, bool& warned);
  void WriteTo(std::string& out, int indent) const;

  TString text_;
  int32_t textLength_ = 0;
  int32_t sizeHint_ = 4096;
  TString name_;
  std::list<std::unique_ptr<TXmlNode>> children_;
  std::list<std::unique_ptr<TXmlNode>>::iterator cursor_;
  std::list<Attribute> attributes_;
  int line_ = 0;
};

// The next token of an XML text (see TXmlNode::Parse): quoted tells that it stood in double
// quotes, entity that its first character came from a reference; length is in and out.
TString ReadXmlToken(TGetChar& source, bool& quoted, bool& entity, int& length);
// Decodes the named references and "&#" decimal ";" (one byte, modulo 256) in place.
void XmlUnescape(TString& text, int& length, bool* entity);
void XmlUnescape(std::string& text, bool* entity);
TString XmlEscape(const char* text);

// The packed form: "ZXML", packed length, unpacked length (both little-endian 32-bit), zlib stream.
constexpr uint32_t kZxmlHeaderSize = 12;
constexpr uint32_t kZxmlMaxUnpacked = 64u << 20;
bool IsZxml(const void* data, size_t size);
// Inflates a packed block into out; false, with a log line naming what, when the block is
// cut short, announces more than kZxmlMaxUnpacked, or its stream does not inflate cleanly.
bool UnpackZxml(const void* block, size_t size, std::string& out, const char* what);
// Makes a packed block of text (tests and tools).
std::string PackZxml(const std::string& text);

// Stores every element under "settings" of the file in the settings store (name -> text, in
// document order). A missing or unreadable file stores nothing.
void LoadSettingsFile(const TString& fileName = "::assets/settings.xml");
