/*
 * Plays the device end of a firmware upload, turning the bytes of a connection into an answer, a
 * cut or a completed package. UploadSession keeps what belongs to one connection, while the
 * UploadRecord passed in keeps the held count and the running hash, so a later connection can
 * resume where an earlier one ended. Feed tells a query from a plain transfer by the first bytes,
 * Take counts and hashes package bytes, and End settles transfers that finish with the connection.
 * StartAfresh has to give the record a hash before Take runs.
 */
#include "tools/camsim/UpgradeDevice.h"

#include <openssl/evp.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace camsim {

using json = nlohmann::json;

// A running digest, so a package can be hashed piece by piece over several connections without
// being kept. Copying is deleted because two owners would free the same context. It sits outside
// the unnamed namespace because the header declares it for UploadRecord::hash.
class Sha256 {
public:
    Sha256() : m_ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(std::span<const uint8_t> data) {
        EVP_DigestUpdate(m_ctx, data.data(), data.size());
    }
    // Ends the digest: OpenSSL allows no further update of the context afterwards, so a completed
    // record needs a new hash before more data. The high half of a byte comes first, so 0xAF
    // becomes "af".
    std::string Hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_ctx, digest, &size);
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < size; ++i) {
            out += kHex[digest[i] >> 4];
            out += kHex[digest[i] & 15];
        }
        return out;
    }

private:
    EVP_MD_CTX* m_ctx;
};

namespace {

constexpr uint16_t kQueryCommand = 16;
constexpr uint16_t kQueryLength = 8;
constexpr uint16_t kAnswerCommand = 17;
constexpr size_t kQuerySize = 12;
constexpr size_t kAnswersKept = 64;

// ApplyUpgradeJson matches against these names and ToJson prints them, so a new answer needs its
// name here and a place in kAll there.
const char* AnswerName(ResumeAnswer answer) {
    switch (answer) {
        case ResumeAnswer::kHeld:
            return "held";
        case ResumeAnswer::kNone:
            return "none";
        case ResumeAnswer::kOffset:
            return "offset";
        case ResumeAnswer::kWrong:
            return "wrong";
        case ResumeAnswer::kSilent:
            return "silent";
    }
    return "held";
}

// The casts keep the shifts unsigned; as an int, a first byte from 0x80 up would reach the sign
// bit. The bytes 00 10 00 08 give 0x00100008.
uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PutBe16(std::string& out, uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

void PutBe32(std::string& out, uint32_t value) {
    PutBe16(out, static_cast<uint16_t>(value >> 16));
    PutBe16(out, static_cast<uint16_t>(value & 0xFFFF));
}

// The count and the hash have to restart together, since the hash covers the bytes counted. The
// announced length and time and the counters stay.
void StartAfresh(UploadRecord& record) {
    record.held = 0;
    record.gap = false;
    record.complete = false;
    record.sha256.clear();
    record.hash = std::make_shared<Sha256>();
}

void NoteAnswer(UploadRecord& record, uint32_t offset) {
    if (record.answers.size() == kAnswersKept) record.answers.erase(record.answers.begin());
    record.answers.push_back(offset);
}

}  // namespace

// Works on a copy that replaces the settings only at the end, so a patch with one bad key changes
// nothing. Keys left out keep their value, and an empty text means success.
std::string ApplyUpgradeJson(UpgradeSettings& settings, const json& patch) {
    if (!patch.is_object()) return "upgrade: expected an object";
    UpgradeSettings changed = settings;
    for (const auto& [key, value] : patch.items()) {
        const std::string where = "upgrade." + key;
        if (key == "answer") {
            static const ResumeAnswer kAll[] = {ResumeAnswer::kHeld, ResumeAnswer::kNone,
                                                ResumeAnswer::kOffset, ResumeAnswer::kWrong,
                                                ResumeAnswer::kSilent};
            bool found = false;
            for (const auto answer : kAll) {
                if (value.is_string() && value.get<std::string>() == AnswerName(answer)) {
                    changed.answer = answer;
                    found = true;
                }
            }
            if (!found) return where + ": expected held, none, offset, wrong or silent";
        } else if (key == "offset") {
            // A value above INT64_MAX reads as negative in the signed test, so it is refused
            // there, and the unsigned test then sees only values that are 0 or more.
            if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
                value.get<uint64_t>() > UINT32_MAX)
                return where + ": expected 0 .. 4294967295";
            changed.offset = value.get<uint32_t>();
        } else if (key == "cut_at") {
            // A single number counts as a list of one, so 5000 gives [5000]. The new list replaces
            // the old one, and an empty array clears the cuts.
            const json list = value.is_array() ? value : json::array({value});
            changed.cut_at.clear();
            for (const auto& item : list) {
                if (!item.is_number_integer() || item.get<int64_t>() <= 0)
                    return where + ": expected byte offsets above 0";
                changed.cut_at.push_back(item.get<uint64_t>());
            }
            // Take uses the first cut within its range, which is the nearest one only while the
            // list is ascending.
            std::sort(changed.cut_at.begin(), changed.cut_at.end());
        } else if (key == "reboot_ms") {
            if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
                value.get<uint64_t>() > 3'600'000)
                return where + ": expected 0 .. 3600000 ms";
            changed.reboot_ms = value.get<uint32_t>();
        } else if (key == "version_after") {
            if (!value.is_string()) return where + ": expected a text";
            changed.version_after = value.get<std::string>();
        } else {
            return where + ": unknown key";
        }
    }
    settings = std::move(changed);
    return {};
}

json ToJson(const UpgradeSettings& settings) {
    return {{"answer", AnswerName(settings.answer)},
            {"offset", settings.offset},
            {"cut_at", settings.cut_at},
            {"reboot_ms", settings.reboot_ms},
            {"version_after", settings.version_after}};
}

json ToJson(const UploadRecord& record) {
    json out = {{"announced", record.announced},
                {"length", record.length},
                {"time", record.time},
                {"held", record.held},
                {"gap", record.gap},
                {"complete", record.complete},
                {"connections", record.connections},
                {"queries", record.queries},
                {"resumed", record.resumed},
                {"plain", record.plain},
                {"cuts", record.cuts},
                {"completed", record.completed},
                {"answers", record.answers}};
    if (record.complete) out["sha256"] = record.sha256;
    return out;
}

// A configured version wins. Otherwise the 7 characters of the rescue tag are cut out and ".1" is
// added, so "2.0-RESCUE" becomes "2.0.1".
std::string VersionAfter(const UpgradeSettings& settings, const std::string& before) {
    if (!settings.version_after.empty()) return settings.version_after;
    std::string version = before;
    if (const auto at = version.find("-RESCUE"); at != std::string::npos) version.erase(at, 7);
    return version + ".1";
}

// The query may arrive split over several reads, so kStart collects up to 12 bytes in m_head and
// returns an empty result until it can decide. Nothing is sent or closed here; the caller acts on
// the result.
UploadSession::Result UploadSession::Feed(UpgradeSettings& settings, UploadRecord& record,
                                          std::span<const uint8_t> data) {
    Result result;
    if (m_phase == Phase::kStart) {
        const size_t want = kQuerySize - m_head.size();
        const size_t take = std::min(want, data.size());
        m_head.insert(m_head.end(), data.begin(), data.begin() + static_cast<long>(take));
        // With fewer than 4 bytes the question is still open and counts as a query for now. From 4
        // bytes on, the first word has to be 0x00100008, command 16 with length 8.
        const bool query_head =
            m_head.size() < 4 ||
            (Be32(m_head.data()) == (uint32_t{kQueryCommand} << 16 | kQueryLength));
        if (!query_head) {
            // No query: a plain transfer of the whole package, as after a failed negotiation.
            m_phase = Phase::kData;
            m_plain = true;
            ++record.plain;
            record.raw_pending = false;
            StartAfresh(record);
            // The collected bytes already belong to the package and have to go in first. If 3
            // bytes came and then 100, m_head took 9 of the 100, so Take gets 12 and then 91.
            const std::vector<uint8_t> head = std::move(m_head);
            Take(settings, record, head, result);
            if (!result.close) Take(settings, record, data.subspan(take), result);
            return result;
        }
        if (m_head.size() < kQuerySize) return result;
        ++record.queries;
        const uint32_t length = Be32(m_head.data() + 4);
        const uint32_t time = Be32(m_head.data() + 8);
        // Only an unfinished package with the same length and time can go on. A complete one has a
        // finished hash that takes no more data.
        const bool same = record.announced && record.length == length && record.time == time &&
                          !record.complete && record.hash;
        record.announced = true;
        record.length = length;
        record.time = time;
        if (!same) StartAfresh(record);
        std::string& answer = result.answer;
        switch (settings.answer) {
            case ResumeAnswer::kHeld:
                break;
            case ResumeAnswer::kNone:
                StartAfresh(record);
                break;
            case ResumeAnswer::kOffset:
                // The hash covers only bytes that arrived, so after a jump it no longer stands for
                // the package from 0 to held, and gap records that. With 500 held and a fixed
                // offset of 800, held becomes 800.
                if (settings.offset != record.held) record.gap = true;
                record.held = settings.offset;
                break;
            case ResumeAnswer::kWrong:
                PutBe16(answer, kAnswerCommand);
                PutBe16(answer, 8);
                PutBe32(answer, static_cast<uint32_t>(record.held));
                PutBe32(answer, 0);
                record.raw_pending = true;
                // From here the session discards what it reads and asks for no close until End.
                m_phase = Phase::kIgnore;
                return result;
            case ResumeAnswer::kSilent:
                record.raw_pending = true;
                m_phase = Phase::kIgnore;
                return result;
        }
        const uint32_t offset = static_cast<uint32_t>(record.held);
        PutBe16(answer, kAnswerCommand);
        PutBe16(answer, 4);
        PutBe32(answer, offset);
        NoteAnswer(record, offset);
        if (offset > 0) ++record.resumed;
        m_phase = Phase::kData;
        // Nothing is left to send when the length is 0 or the fixed offset lies at or past it. The
        // query alone then completes the package, as no further data needs to come.
        if (record.held >= record.length) {
            record.complete = true;
            record.sha256 = record.hash->Hex();
            ++record.completed;
            result.completed = true;
            result.close = true;
            m_phase = Phase::kDone;
            return result;
        }
        // Bytes that were read together with the query are already package data.
        Take(settings, record, data.subspan(take), result);
        return result;
    }
    if (m_phase == Phase::kData) Take(settings, record, data, result);
    return result;
}

// Limits the data first to the announced length, then to a cut. With 1000 held, 4000 announced, a
// cut at 1200 and 500 bytes read, take falls from 500 to 200, held becomes 1200, and the other 300
// bytes are lost with the connection.
void UploadSession::Take(UpgradeSettings& settings, UploadRecord& record,
                         std::span<const uint8_t> data, Result& result) {
    if (data.empty() || m_phase != Phase::kData) return;
    size_t take = data.size();
    if (record.announced) {
        const uint64_t room = record.length > record.held ? record.length - record.held : 0;
        take = static_cast<size_t>(std::min<uint64_t>(take, room));
    }
    bool cut = false;
    for (auto it = settings.cut_at.begin(); it != settings.cut_at.end(); ++it) {
        // A cut at or below held is not hit and stays listed for a later pass from the start. One
        // that is hit is removed, so it does not stop the package again.
        if (*it > record.held && *it <= record.held + take) {
            take = static_cast<size_t>(*it - record.held);
            settings.cut_at.erase(it);
            cut = true;
            break;
        }
    }
    record.hash->Update(data.first(take));
    record.held += take;
    // Tested before the cut, so a cut on the very last byte is used up while the package still
    // completes without a reset.
    if (record.announced && record.held == record.length) {
        record.complete = true;
        record.sha256 = record.hash->Hex();
        ++record.completed;
        result.completed = true;
        result.close = true;
        m_phase = Phase::kDone;
        return;
    }
    if (cut) {
        ++record.cuts;
        result.close = true;
        result.reset = true;
        m_phase = Phase::kDone;
    }
}

// When a connection that began with a query ends early, the record stays as it is, and the held
// bytes and hash wait for the next query. Only plain transfers can complete here.
UploadSession::Result UploadSession::End(UpgradeSettings& settings, UploadRecord& record) {
    Result result;
    result.close = true;
    if (m_phase == Phase::kStart && !m_head.empty()) {
        // A plain transfer shorter than a query head.
        m_phase = Phase::kData;
        m_plain = true;
        ++record.plain;
        StartAfresh(record);
        const std::vector<uint8_t> head = std::move(m_head);
        // Reaching a cut or the announced length here sets kDone, so the block below does not
        // complete the package a second time.
        Take(settings, record, head, result);
    } else if (m_phase == Phase::kStart && record.raw_pending && record.announced &&
               record.length == 0) {
        // The plain transfer of an empty package carries no byte at all.
        m_phase = Phase::kData;
        m_plain = true;
        ++record.plain;
        record.raw_pending = false;
        StartAfresh(record);
    }
    // An unannounced package of 3 bytes gets length 3 here. A plain transfer that stops short of
    // an announced length stays incomplete.
    if (m_plain && m_phase == Phase::kData && !record.complete &&
        (!record.announced || record.held == record.length)) {
        // Without a query the end of the connection ends the package.
        if (!record.announced) record.length = static_cast<uint32_t>(record.held);
        record.complete = true;
        record.sha256 = record.hash->Hex();
        ++record.completed;
        result.completed = true;
    }
    m_phase = Phase::kDone;
    return result;
}

}  // namespace camsim
