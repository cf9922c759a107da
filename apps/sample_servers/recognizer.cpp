/*
 * Answers picture searches on a local HTTPS server, from an index of grey pictures or from a
 * script of prepared answers. The constructor fills the index, writes a fresh certificate to a
 * temporary folder and starts the server, whose threads bring every request to Handle. The script
 * position and the stop flag are shared between those threads under one mutex, which Sleep and the
 * destructor also use. LineRelay, at the end, is a separate queue that carries log lines to the
 * printing thread and holds the sender until its line is out.
 */
#include "recognizer.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace sp::host {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// Applies to the log line alone; the client still receives the whole answer.
constexpr size_t kMaxLoggedBody = 500;
// Ten minutes, or 600000 ms, is the highest delayMs a script may ask for.
constexpr int kMaxDelayMs = 10 * 60 * 1000;

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsPictureFile(const fs::path& path) {
  std::string extension = Lower(path.extension().string());
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// The media type without parameters, lower-cased: "Image/JPEG; q=1" is "image/jpeg".
std::string MediaType(const std::string& header) {
  // Without a semicolon, find gives npos and substr keeps the whole header.
  std::string type = header.substr(0, header.find(';'));
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  type.erase(type.begin(), std::find_if_not(type.begin(), type.end(), blank));
  // base() of the reverse iterator points just past the last non-blank character, so this erases
  // the trailing blanks. A header of blanks is already empty after the line above, and this then
  // erases nothing.
  type.erase(std::find_if_not(type.rbegin(), type.rend(), blank).base(), type.end());
  return Lower(type);
}

// Item pictures may be PNG and go through the same DecodeGrey, so Handle needs this test of the
// first bytes to refuse a PNG sent as image/jpeg. The size is tested first, so a short body is not
// read past its end.
bool LooksLikeJpeg(std::span<const uint8_t> data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Accepts integers stored as signed or unsigned. A number written 200.0 is parsed as a double and
// is refused. Both callers pass bounds of zero or more, which the unsigned comparison relies on.
int WholeNumber(const json::value& value, const std::string& where, int min, int max) {
  if (!value.is_int64() && !value.is_uint64())
    throw std::runtime_error(where + " must be a whole number");
  // Compared before the cast to int64_t, which could not hold values above its own maximum.
  if (value.is_uint64() && value.as_uint64() > uint64_t(max))
    throw std::runtime_error(where + " must be from " + std::to_string(min) + " to " +
                             std::to_string(max));
  int64_t n = value.is_int64() ? value.as_int64() : int64_t(value.as_uint64());
  if (n < min || n > max)
    throw std::runtime_error(where + " must be from " + std::to_string(min) + " to " +
                             std::to_string(max));
  return int(n);
}

}  // namespace

// A key and a self-signed certificate for 127.0.0.1 and localhost, trusted as its own CA.
struct Recognizer::Certificate {
  // Both pointers are owned here and are released by the destructor or, when construction fails,
  // by Fail.
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;

  Certificate() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (!key || !cert) Fail("cannot make a key");
    uint32_t serial = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) != 1)
      Fail("no random numbers for a certificate");
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    // The shift keeps the number positive and adding 1 rules out zero: a random 0 or 1 both give
    // serial 1.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(serial >> 1) + 1);
    // Starting an hour in the past lets a client whose clock runs slightly behind accept the
    // certificate. It ends seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    // This pointer belongs to the certificate, so the entries added through it change the subject
    // in place and it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("stickerhost"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is a copy of the subject, which makes the certificate self-issued; it therefore
    // has to be set after both name entries are in.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is named as its own issuer and subject. The subject key identifier "hash" is
    // computed from the subject's public key, so the key must have been set by now.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
        {NID_ext_key_usage, "serverAuth"},
        {NID_subject_key_identifier, "hash"},
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
    };
    for (const auto& [nid, value] : extensions) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      if (!extension) Fail("cannot make a certificate extension");
      // X509_add_ext stores a copy, so the extension made here is still ours to free.
      X509_add_ext(cert, extension, -1);
      X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    if (X509_sign(cert, key, EVP_sha256()) == 0) Fail("cannot sign the certificate");
  }
  ~Certificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  Certificate(const Certificate&) = delete;
  Certificate& operator=(const Certificate&) = delete;

  // For the constructor alone: a destructor does not run for an object whose constructor throws,
  // so both pointers are freed here. They may still be null, which both free functions accept.
  // Called on a finished object, it would lead to a second free in the destructor.
  [[noreturn]] void Fail(const std::string& why) {
    X509_free(cert);
    EVP_PKEY_free(key);
    throw std::runtime_error("recognizer: " + why);
  }

  // Writes the certificate without its private key. The result is kept until the BIO is freed, so
  // a failed write does not leak it.
  void WritePem(const fs::path& path) const {
    BIO* out = BIO_new_file(path.c_str(), "w");
    if (!out) throw std::runtime_error("recognizer: cannot write " + path.string());
    bool written = PEM_write_bio_X509(out, cert) == 1;
    BIO_free(out);
    if (!written) throw std::runtime_error("recognizer: cannot write " + path.string());
  }
};

// Stops at the first fault, so the caller gets the full list or an exception. An empty object {}
// is a valid entry: it keeps the defaults, status 200 with the matching answer.
std::vector<ScriptedAnswer> ParseRecognizerScript(std::string_view text) {
  json::value root;
  try {
    root = json::parse(text);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("not JSON: ") + e.what());
  }
  if (!root.is_array() || root.as_array().empty())
    throw std::runtime_error("expected a non-empty array of answers");
  std::vector<ScriptedAnswer> answers;
  for (const json::value& entry : root.as_array()) {
    // Counts from 1: with no answers accepted yet, the first entry is "answer 1".
    std::string where = "answer " + std::to_string(answers.size() + 1);
    if (!entry.is_object()) throw std::runtime_error(where + " is not an object");
    ScriptedAnswer answer;
    for (const auto& [key, value] : entry.as_object()) {
      if (key == "status") {
        answer.status = WholeNumber(value, where + ": status", 100, 599);
      } else if (key == "body") {
        if (!value.is_string()) throw std::runtime_error(where + ": body must be a text");
        // An empty text still counts as a body here; leaving the key out is what selects the
        // matching answer.
        answer.body = std::string(value.as_string());
      } else if (key == "contentType") {
        if (!value.is_string()) throw std::runtime_error(where + ": contentType must be a text");
        answer.contentType = std::string(value.as_string());
        // The value goes into a response header, where a line break would end the header line.
        if (answer.contentType.empty() ||
            answer.contentType.find_first_of("\r\n") != std::string::npos)
          throw std::runtime_error(where + ": contentType must be one line of text");
      } else if (key == "delayMs") {
        answer.delayMs = WholeNumber(value, where + ": delayMs", 0, kMaxDelayMs);
      } else {
        // Unknown keys are errors, so a misspelt "delay" is reported instead of being silently
        // ignored.
        throw std::runtime_error(where + ": unknown key \"" + std::string(key) +
                                 "\" (status, body, contentType, delayMs)");
      }
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

// Uses items.json when it exists, and then pictures it does not list are left out; otherwise it
// takes the pictures directly in the folder, without entering subfolders. The map sorts by id,
// since directory order is unspecified.
std::vector<std::pair<std::string, fs::path>> ListRecognitionItems(const fs::path& folder) {
  std::error_code error;
  fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root))
    throw std::runtime_error(folder.string() + " is not a folder");
  std::map<std::string, fs::path> items;
  fs::path list = root / "items.json";
  if (fs::exists(list)) {
    json::value value;
    try {
      value = json::parse(ReadFile(list));
    } catch (const std::exception& e) {
      throw std::runtime_error(list.string() + ": " + e.what());
    }
    if (!value.is_object())
      throw std::runtime_error(list.string() + ": expected an object of id: file");
    for (const auto& [id, file] : value.as_object()) {
      if (id.empty() || !file.is_string())
        throw std::runtime_error(list.string() + ": each entry is \"id\": \"file\"");
      // Only files inside the folder: the list must not reach elsewhere.
      auto path = ResolveContentPath(root, std::string("/").append(file.as_string()));
      if (!path)
        throw std::runtime_error(list.string() + ": no file " + std::string(file.as_string()) +
                                 " in " + root.string());
      items.emplace(std::string(id), *path);
    }
  } else {
    for (const auto& entry : fs::directory_iterator(root)) {
      if (!entry.is_regular_file() || !IsPictureFile(entry.path())) continue;
      std::string id = entry.path().stem().string();
      // The id drops the extension, so goal.png and goal.jpg both become "goal"; that is an error,
      // as picking one would depend on directory order.
      if (!items.emplace(id, entry.path()).second)
        throw std::runtime_error(root.string() + ": two pictures for the item " + id);
    }
  }
  if (items.empty()) throw std::runtime_error(root.string() + ": no item pictures");
  return {items.begin(), items.end()};
}

// The object keeps insertion order, so score is written before id. No matches give "[]".
std::string MatchesJson(const std::vector<PictureMatch>& matches) {
  json::array out;
  for (const PictureMatch& match : matches) {
    json::object entry;
    entry["score"] = match.score;
    entry["id"] = match.id;
    out.push_back(std::move(entry));
  }
  return json::serialize(out);
}

// Items are decoded and the script is checked before the temporary folder exists, so a failure
// there leaves nothing to remove.
Recognizer::Recognizer(Options options, RequestLog log)
    : script_(std::move(options.script)), log_(std::move(log)) {
  if (options.items) {
    for (const auto& [id, file] : ListRecognitionItems(*options.items)) {
      std::string bytes = ReadFile(file);
      auto picture =
          DecodeGrey(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      if (!picture) throw std::runtime_error("cannot decode " + file.string());
      index_.Add(id, *picture);
    }
  }
  for (const ScriptedAnswer& answer : script_)
    if (!answer.body && !options.items)
      throw std::runtime_error("an answer without a body needs the recognition folder");

  std::string pattern = (fs::temp_directory_path() / "stickerhost-recognizer-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable string; folder_ is
  // taken from it afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  try {
    certificate_ = std::make_unique<Certificate>();
    caBundle_ = folder_ / "ca.pem";
    certificate_->WritePem(caBundle_);
    auto https = std::make_unique<httplib::SSLServer>(certificate_->cert, certificate_->key);
    if (!https->is_valid()) throw std::runtime_error("recognizer: cannot set up TLS");
    // httplib refuses a larger body itself, so such a request does not reach Handle and is neither
    // counted nor logged.
    https->set_payload_max_length(kMaxBodyBytes);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      // Plain text suits the short error messages; Handle changes the type when it gives a
      // scripted or matching answer.
      std::string type = "text/plain";
      std::string body;
      int status = 0;
      Handle(request.method, request.path, request.get_header_value("Content-Type"), request.body,
             status, body, type);
      response.status = status;
      if (status == 405) response.set_header("Allow", "POST");
      response.set_content(std::move(body), type);
    };
    // Each method is registered for every path, so that Handle decides on 404 and 405 and logs
    // those requests too.
    https->Post(".*", handler);
    https->Get(".*", handler);
    https->Put(".*", handler);
    https->Patch(".*", handler);
    https->Delete(".*", handler);
    https->Options(".*", handler);
    server_ = std::make_unique<LocalServer>(std::move(https), "https");
    server_->Start();
  } catch (...) {
    // The destructor will not run after a throw here, so the server is stopped and the folder
    // removed by hand before the exception goes on.
    server_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw;
  }
}

size_t Recognizer::searches() const {
  std::lock_guard lock(mutex_);
  return searches_;
}

// The flag is set and the sleepers are woken before the server is reset; otherwise a request in a
// scripted delay could hold up the shutdown for up to ten minutes. The folder goes once the server
// has stopped.
Recognizer::~Recognizer() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool Recognizer::Sleep(int ms) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, true when stopping, hence the negation. The mutex is
  // released during the wait, so other requests can proceed.
  return !stopping_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_; });
}

void Recognizer::Handle(const std::string& method, const std::string& path,
                        const std::string& contentType, const std::string& body, int& status,
                        std::string& answer, std::string& type) {
  std::span bytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  // Checks run from path to method, media type and content, and the first failure decides the
  // status. Requests refused here use up no scripted answer and do not count as searches.
  if (path != "/search") {
    status = 404;
    answer = "not found";
  } else if (method != "POST") {
    status = 405;
    answer = "only POST";
  } else if (MediaType(contentType) != "image/jpeg") {
    status = 415;
    answer = "expected image/jpeg";
  } else if (std::optional<GreyPicture> picture =
                 LooksLikeJpeg(bytes) ? DecodeGrey(bytes) : std::nullopt;
             !picture) {
    status = 400;
    answer = "not a JPEG picture";
  } else {
    std::optional<ScriptedAnswer> scripted;
    {
      std::lock_guard lock(mutex_);
      // With two scripted answers, searches 0, 1, 2 and 3 use entries 0, 1, 1 and 1. Choosing and
      // counting under one lock gives concurrent requests successive entries. The answer is copied
      // so that the lock can go before Sleep, which takes the same mutex.
      if (!script_.empty()) scripted = script_[std::min(searches_, script_.size() - 1)];
      ++searches_;
    }
    if (scripted && scripted->delayMs > 0 && !Sleep(scripted->delayMs)) {
      status = 503;
      answer = "stopping";
    } else if (scripted && scripted->body) {
      status = scripted->status;
      answer = *scripted->body;
      type = scripted->contentType;
    } else {
      // A scripted answer without a body changes just the status: {"status":500} sends the real
      // matches with status 500.
      status = scripted ? scripted->status : 200;
      // Runs without the lock, as the index is filled in the constructor before the server starts
      // and is not changed afterwards.
      answer = MatchesJson(index_.Find(*picture));
      type = "application/json";
    }
  }
  if (log_) {
    std::string shown =
        answer.size() > kMaxLoggedBody ? answer.substr(0, kMaxLoggedBody) + "..." : answer;
    log_(method + " " + path + " " + std::to_string(body.size()) + " bytes -> " +
         std::to_string(status) + " " + shown);
  }
}

void LineRelay::Post(std::string line) {
  std::unique_lock lock(mutex_);
  lines_.push_back(std::move(line));
  // Tickets are given in queue order under the lock. If four lines were posted before, this one
  // gets ticket 5 and is out once done_ reaches 5.
  uint64_t ticket = ++posted_;
  if (!waiting_) return;
  // The wait releases the lock so that Drain can take the lines. After the time limit Post returns
  // anyway, and a line not yet taken stays queued.
  printed_.wait_for(lock, std::chrono::milliseconds(kMaxWaitMs),
                    [&] { return done_ >= ticket || !waiting_; });
}

// Meant for one thread at a time, because done_ counts lines in queue order. The swap lets print
// run without the lock; lines posted meanwhile wait for the next call.
void LineRelay::Drain(const std::function<void(const std::string&)>& print) {
  std::deque<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    lines.swap(lines_);
  }
  if (lines.empty()) return;
  for (const std::string& line : lines) print(line);
  {
    std::lock_guard lock(mutex_);
    // Raised after printing, not when the lines are taken, or Post could return before its line is
    // out.
    done_ += lines.size();
  }
  printed_.notify_all();
}

void LineRelay::SetWaiting(bool waiting) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = waiting;
  }
  // Wakes senders already waiting, so that they see the changed flag and return.
  printed_.notify_all();
}

}  // namespace sp::host
