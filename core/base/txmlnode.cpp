// The forgiving XML reader and writer (TXmlNode trees), its character sources and packed "ZXML" files.
#include "core/base/txmlnode.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"
#include "core/base/tsettings.h"

namespace {

// Deeper documents are read flat from here on, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 256;

bool IsXmlSpace(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

TString ToTString(const std::string& s)
{
  return TString(s.data(), static_cast<int>(s.size()));
}

uint32_t ReadLe32(const unsigned char* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool StartsWith(const TString& s, const char* prefix)
{
  return std::strncmp(s.CStr(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

// ---- character sources ----

int TGetChar::UngetString(const char* bytes, int count)
{
  int result = -1;
  for (int i = count - 1; i >= 0; --i) {
    result = Unget(static_cast<unsigned char>(bytes[i]));
    if (result == -1)
      break;
  }
  return result;
}

int TGetChar::GetUtf8Char(char* buffer, int& count)
{
  const int lead = Get();
  int followers = 0;
  if (lead >= 240)
    followers = 3;
  else if (lead >= 224)
    followers = 2;
  else if (lead >= 192)
    followers = 1;
  buffer[0] = static_cast<char>(lead);
  for (int i = 1; i <= followers; ++i)
    buffer[i] = static_cast<char>(Get());  // -1 becomes 0xFF
  count = followers + 1;
  return lead;
}

TGetCharFile::TGetCharFile(const TString& name) : file_(FileOpen(name.CStr(), kFileReadBinary)), name_(name) {}

TGetCharFile::~TGetCharFile()
{
  FileClose(file_);
}

// Ungets are kept here rather than in the file: a disk body steps back over one byte only, and
// the tokenizer pushes back whole characters and "/" followed by ">".
int TGetCharFile::Unget(int c)
{
  if (!file_)
    return -1;
  pushedBack_.push_back(static_cast<char>(c));
  return Counted(c, -1);
}

int TGetCharFile::Get()
{
  if (!file_)
    return -1;
  if (!pushedBack_.empty()) {
    const int c = static_cast<unsigned char>(pushedBack_.back());
    pushedBack_.pop_back();
    return Counted(c, 1);
  }
  return Counted(FileGetChar(file_), 1);
}

void TGetCharFile::Rewind()
{
  pushedBack_.clear();
  line_ = 1;
  if (file_)
    FileSeek(file_, 0, kSeekStart);
}

void TGetCharFile::Reopen()
{
  if (!file_)
    return;
  pushedBack_.clear();
  line_ = 1;
  FileClose(file_);
  file_ = FileOpen(name_.CStr(), kFileReadBinary);
}

int TGetCharString::Unget(int c)
{
  if (position_ <= 0)
    return -1;
  --position_;
  return Counted(c, -1);
}

int TGetCharString::Get()
{
  if (position_ >= size_)
    return -1;
  return Counted(static_cast<signed char>(text_[position_++]), 1);
}

// ---- tokens and references ----

void XmlUnescape(std::string& text, bool* entity)
{
  static const struct {
    const char* name;
    char value;
  } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};

  if (entity)
    *entity = false;
  const size_t length = text.size();
  size_t read = 0;
  size_t write = 0;
  bool decoded = false;
  // Once no ";" follows, none follows any later "&#" either: searching again would make a text
  // of many "&#" quadratic.
  bool semicolonsLeft = true;
  while (read < length) {
    if (text[read] == '&') {
      size_t semicolon = std::string::npos;
      if (read + 1 < length && text[read + 1] == '#' && semicolonsLeft &&
          (semicolon = text.find(';', read + 2)) == std::string::npos)
        semicolonsLeft = false;
      if (semicolon != std::string::npos) {
        // Decimal digits after optional blanks and a sign; the byte is the value modulo 256.
        size_t p = read + 2;
        while (p < semicolon && (text[p] == ' ' || text[p] == '\t'))
          ++p;
        bool negative = false;
        if (p < semicolon && (text[p] == '+' || text[p] == '-'))
          negative = text[p++] == '-';
        uint32_t value = 0;
        while (p < semicolon && text[p] >= '0' && text[p] <= '9')
          value = value * 10 + uint32_t(text[p++] - '0');
        if (negative)
          value = 0u - value;
        if (read == 0 && entity)
          *entity = true;
        text[write++] = static_cast<char>(value & 0xFF);
        read = semicolon + 1;
        decoded = true;
        continue;
      }
      bool named = false;
      for (const auto& ref : kNamed) {
        const size_t n = std::strlen(ref.name);
        if (read + 1 + n < length && text.compare(read + 1, n, ref.name) == 0 && text[read + 1 + n] == ';') {
          if (read == 0 && entity)
            *entity = true;
          text[write++] = ref.value;
          read += n + 2;
          decoded = named = true;
          break;
        }
      }
      if (named)
        continue;
    }
    text[write++] = text[read++];
  }
  if (decoded)
    text.resize(write);
}

void XmlUnescape(TString& text, int& length, bool* entity)
{
  const int known = length < 0 ? 0 : (length > text.Length() ? text.Length() : length);
  std::string bytes(text.CStr(), static_cast<size_t>(known));
  const size_t before = bytes.size();
  XmlUnescape(bytes, entity);
  if (bytes.size() != before) {
    text = ToTString(bytes);
    length = static_cast<int>(bytes.size());
  }
}

TString XmlEscape(const char* text)
{
  std::string out;
  for (const char* p = text; *p; ++p) {
    const signed char c = static_cast<signed char>(*p);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 32) {
          out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return ToTString(out);
}

TString ReadXmlToken(TGetChar& source, bool& quoted, bool& entity, int& length)
{
  quoted = false;
  entity = false;
  std::string token;
  token.reserve(256);
  char bytes[4];
  int count = 0;
  int lead;
  do {
    lead = source.GetUtf8Char(bytes, count);
  } while (lead != -1 && IsXmlSpace(lead));
  if (lead == -1) {
    length = 0;
    return TString();
  }
  if (lead == '<' || lead == '>' || lead == '=' || lead == 0) {
    token.append(bytes, static_cast<size_t>(count));
  } else {
    if (lead == '"')
      quoted = true;
    else
      source.UngetString(bytes, count);
    for (;;) {
      lead = source.GetUtf8Char(bytes, count);
      if (lead == -1)
        break;
      if (quoted) {
        if (lead == '"')
          break;
      } else if (IsXmlSpace(lead) || lead == '<' || lead == '>' || lead == '=') {
        source.UngetString(bytes, count);
        // "a/>" gives "a", "/", ">" so that the "/" marks an element without content.
        if (lead == '>' && token.size() >= 2 && token.back() == '/') {
          source.Unget('/');
          token.pop_back();
        }
        break;
      }
      token.append(bytes, static_cast<size_t>(count));
    }
  }
  XmlUnescape(token, &entity);
  TString result = ToTString(token);
  length = result.Length();
  return result;
}

// ---- the tree ----

TXmlNode::TXmlNode() : cursor_(children_.end()) {}

TXmlNode::TXmlNode(const TString& name) : name_(name), cursor_(children_.end()) {}

TXmlNode::~TXmlNode() = default;

TXmlNode* TXmlNode::CreateChild(const TString& name)
{
  return AddChild(name.CStr());
}

void TXmlNode::EndElement(const TString&) {}

void TXmlNode::AddText(const TString& text, int length)
{
  if (textLength_ != 0) {
    text_ += ' ';
    ++textLength_;
  }
  text_ += text;
  textLength_ += length;
}

void TXmlNode::AddAttribute(const TString& name, const TString& value, bool quoted)
{
  attributes_.push_back(Attribute{name, value, quoted});
}

bool TXmlNode::Load(const TString& fileName)
{
  TGetCharFile source(fileName);
  if (!source.IsOpen())
    return false;
  char magic[4];
  if (FileRead(source.GetFile(), magic, 4) == 4 && IsZxml(magic, 4)) {
    source.Reopen();
    TFile* file = source.GetFile();
    if (!file) {
      DebugLog("XML: cannot reopen packed file %s", fileName.CStr());
      return false;
    }
    FileSeek(file, 0, kSeekStart);
    const int size = file->Length();
    std::vector<char> block(size > 0 ? static_cast<size_t>(size) : 0);
    const int got = block.empty() ? 0 : FileRead(file, block.data(), size);
    std::string text;
    if (!UnpackZxml(block.data(), got > 0 ? static_cast<size_t>(got) : 0, text, fileName.CStr()))
      return false;
    TGetCharString inflated(text.data(), static_cast<int>(text.size()));
    Parse(inflated);
    return true;
  }
  source.Rewind();
  Parse(source);
  return true;
}

bool TXmlNode::LoadPacked(const void* block, size_t size)
{
  std::string text;
  if (!UnpackZxml(block, size, text, "memory block"))
    return false;
  TGetCharString source(text.data(), static_cast<int>(text.size()));
  Parse(source);
  return true;
}

void TXmlNode::Parse(TGetChar& source)
{
  bool warned = false;
  ParseContent(source, 0, warned);
}

void TXmlNode::ParseContent(TGetChar& source, int depth, bool& warned)
{
  for (;;) {
    bool quoted;
    bool entity;
    int length = 0;
    const TString token = ReadXmlToken(source, quoted, entity, length);
    if (token.Length() == 0)
      return;
    if (token.CharAt(0) == '<' && !entity) {
      bool closed = false;
      TXmlNode* child = ParseElement(source, closed);
      if (child) {
        if (depth + 1 < kMaxDepth) {
          child->ParseContent(source, depth + 1, warned);
        } else if (!warned) {
          warned = true;
          DebugLog("XML: elements nested deeper than %d levels are read as siblings", kMaxDepth);
        }
      }
      if (closed)
        return;
      continue;
    }
    AddText(token, length);
  }
}

TXmlNode* TXmlNode::ParseElement(TGetChar& source, bool& closed)
{
  enum { kExpectName, kInTag, kExpectValue };
  int state = kExpectName;
  TXmlNode* child = nullptr;
  TString pending;
  bool declaration = false;
  for (;;) {
    bool quoted;
    bool entity;
    int length = 0;
    const TString token = ReadXmlToken(source, quoted, entity, length);
    if (token.Length() == 0 && !(state == kExpectValue && quoted))
      return child;
    const char first = token.CharAt(0);
    if (first == '>' && !entity) {
      if (StartsWith(pending, "/") || StartsWith(pending, "?") || declaration) {
        EndElement(">");
        return nullptr;
      }
      return child;
    }
    switch (state) {
      case kExpectName:
        if (first == '/' && !entity) {
          closed = true;
          EndElement(token);
        } else {
          child = CreateChild(token);
          if (child) child->line_ = source.Line();
          declaration = std::strcmp(token.CStr(), "?xml") == 0 || std::strcmp(token.CStr(), "!DOCTYPE") == 0 ||
                        StartsWith(token, "!--");
        }
        state = kInTag;
        break;
      case kInTag:
        if (first == '=' && !entity)
          state = kExpectValue;
        else
          pending = token;
        break;
      case kExpectValue:
        if (child) {
          child->AddAttribute(pending, token, quoted);
          pending = TString();
          state = kInTag;
        }
        break;
    }
  }
}

TXmlNode* TXmlNode::FindChild(const char* name) const
{
  for (const auto& child : children_)
    if (std::strcmp(child->name_.CStr(), name) == 0)
      return child.get();
  return nullptr;
}

void TXmlNode::BeginChildren()
{
  cursor_ = children_.begin();
}

bool TXmlNode::NextChild(TString& name, TXmlNode*& node)
{
  if (cursor_ == children_.end())
    return false;
  node = cursor_->get();
  name = node->name_;
  ++cursor_;
  return true;
}

TString TXmlNode::GetAttribute(const char* name, bool* quoted) const
{
  for (const auto& attribute : attributes_) {
    if (std::strcmp(attribute.name.CStr(), name) == 0) {
      if (quoted)
        *quoted = attribute.quoted;
      return attribute.value;
    }
  }
  return TString();
}

void TXmlNode::SetAttribute(const TString& name, const TString& value)
{
  for (auto& attribute : attributes_) {
    if (std::strcmp(attribute.name.CStr(), name.CStr()) == 0) {
      attribute.value = value;
      attribute.quoted = true;
      return;
    }
  }
  attributes_.push_back(Attribute{name, value, true});
}

TXmlNode* TXmlNode::AddChild(const char* name)
{
  children_.push_back(std::make_unique<TXmlNode>(TString(name)));
  return children_.back().get();
}

void TXmlNode::Clear()
{
  children_.clear();
  attributes_.clear();
  cursor_ = children_.end();
  name_ = TString();
  text_ = TString();
  textLength_ = 0;
}

TString TXmlNode::ToString()
{
  TString output;
  output.Reserve(sizeHint_);
  int position = 0;
  Write(output, position, 0);
  if (position > sizeHint_)
    sizeHint_ = position + 1;
  return output;
}

void TXmlNode::Write(TString& output, int& position, int indent)
{
  std::string text;
  WriteTo(text, indent);
  position = output.WriteAt(position, text.data(), static_cast<int>(text.size()), true);
}

void TXmlNode::WriteTo(std::string& out, int indent) const
{
  const std::string pad(static_cast<size_t>(indent), ' ');
  out += pad;
  out += '<';
  out += name_.CStr();
  for (const auto& attribute : attributes_) {
    out += '\n';
    out.append(static_cast<size_t>(indent + 4), ' ');
    out += XmlEscape(attribute.name.CStr()).CStr();
    out += '=';
    if (attribute.quoted)
      out += '"';
    out += XmlEscape(attribute.value.CStr()).CStr();
    if (attribute.quoted)
      out += '"';
  }
  out += ">\n";
  if (textLength_ != 0) {
    out += pad;
    out += XmlEscape(text_.CStr()).CStr();
    out += '\n';
  }
  for (const auto& child : children_)
    child->WriteTo(out, indent + 4);
  out += pad;
  out += "</";
  out += XmlEscape(name_.CStr()).CStr();
  out += ">\n";
}

// ---- packed files ----

bool IsZxml(const void* data, size_t size)
{
  return size >= 4 && std::memcmp(data, "ZXML", 4) == 0;
}

bool UnpackZxml(const void* block, size_t size, std::string& out, const char* what)
{
  out.clear();
  const auto* bytes = static_cast<const unsigned char*>(block);
  if (!block || size < kZxmlHeaderSize || !IsZxml(block, size)) {
    DebugLog("ZXML: %s has no complete packed header", what);
    return false;
  }
  const uint32_t packed = ReadLe32(bytes + 4);
  const uint32_t unpacked = ReadLe32(bytes + 8);
  if (packed > size - kZxmlHeaderSize) {
    DebugLog("ZXML: %s announces %u packed bytes but holds %u", what, packed,
             static_cast<unsigned>(size - kZxmlHeaderSize));
    return false;
  }
  if (unpacked > kZxmlMaxUnpacked) {
    DebugLog("ZXML: %s announces %u unpacked bytes, more than the limit of %u", what, unpacked, kZxmlMaxUnpacked);
    return false;
  }
  // The announced length is only a ceiling: the buffer grows with what actually inflates, so that a
  // dozen bytes of header cannot make us allocate and clear the whole limit.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    DebugLog("ZXML: cannot start inflating %s", what);
    return false;
  }
  constexpr size_t kFirstStep = 64u << 10;
  std::string text;
  text.resize(std::min<size_t>(unpacked, std::max<size_t>(kFirstStep, size_t{packed} * 4)));
  stream.next_in = const_cast<Bytef*>(bytes + kZxmlHeaderSize);
  stream.avail_in = packed;
  int status = Z_OK;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(text.data()) + stream.total_out;
    stream.avail_out = static_cast<uInt>(text.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR))
      break;
    if (stream.avail_out != 0 || text.size() == unpacked) {
      // Out of input before the end, or more text than announced.
      status = Z_BUF_ERROR;
      break;
    }
    text.resize(std::min<size_t>(unpacked, text.size() * 2));
  }
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    DebugLog("ZXML: the packed stream of %s is damaged or longer than announced (zlib %d)", what, status);
    return false;
  }
  text.resize(produced);
  out.swap(text);
  return true;
}

std::string PackZxml(const std::string& text)
{
  uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
  std::string out(kZxmlHeaderSize + packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(out.data() + kZxmlHeaderSize), &packedSize,
           reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
  out.resize(kZxmlHeaderSize + packedSize);
  const uint32_t lengths[2] = {static_cast<uint32_t>(packedSize), static_cast<uint32_t>(text.size())};
  std::memcpy(out.data(), "ZXML", 4);
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b)
      out[4 + 4 * i + b] = static_cast<char>((lengths[i] >> (8 * b)) & 0xFF);
  return out;
}

// ---- the settings file ----

void LoadSettingsFile(const TString& fileName)
{
  TXmlNode root;
  root.Load(fileName);
  TXmlNode* settings = root.FindChild("settings");
  if (!settings)
    return;
  for (const auto& child : settings->GetChildren()) {
    // Comments and declarations are children too, but they are not settings.
    if (StartsWith(child->GetName(), "!") || StartsWith(child->GetName(), "?"))
      continue;
    SetConfig(child->GetName(), child->GetText());
  }
}
