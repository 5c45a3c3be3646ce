// Times one journal entry on a full journal.
//   journal_bench make <file> <entries>: writes a journal of that many realistic entries to <file>
//   journal_bench write: one entry into the journal under XDG_DATA_HOME
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "journal/journal.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kelbrin {
namespace {

const std::vector<std::string> FOLDERS = {
    "/home/tanaka/ドキュメント/業務/2026年度/営業部/案件管理",
    "/home/tanaka/共有/総務課/申請書類/提出待ち",
    "/home/tanaka/ドキュメント/プロジェクト/新製品開発_第二期/設計資料",
    "/home/tanaka/デスクトップ/今週の作業",
    "/srv/共有フォルダ/経理部/月次決算/請求書_受領分",
};
const std::vector<std::string> NAMES = {
    "月次報告書_第3版.xlsx", "見積書_株式会社サンプル商事.pdf", "会議議事録（定例）.docx",
    "出張旅費精算書.xlsx",   "仕様確認リスト_最終.xlsx",        "契約書ドラフト_法務確認済み.docx",
    "ｼｮｰﾄｶｯﾄ_参考資料.lnk",  "顧客アンケート集計結果.csv",
};

// Everything follows from i, so the same entry count gives the same paths on each run. With 5
// folders and 8 names, a pairing of folder and name returns after 40 entries.
std::string task_path(size_t i) {
    char date[24];
    // The day stops at 28 so that it exists in every month. For i = 100 the parts are 25 + 0, 1 +
    // 3 and 1 + 16, giving 250417.
    std::snprintf(date, sizeof date, "%02zu%02zu%02zu", 25 + i / 4000 % 3, 1 + i / 31 % 12,
                  1 + i % 28);
    return FOLDERS[i % FOLDERS.size()] + "/" + date + "_" + NAMES[i % NAMES.size()];
}

// The operation word and fields of entry i, in the shapes the operations write.
std::string message(size_t i) {
    std::string path = task_path(i);
    std::string folder = FOLDERS[i % FOLDERS.size()];
    // task_path picks its folder with the same index, so the path begins with exactly this folder;
    // the extra 1 skips the slash.
    std::string name = path.substr(folder.size() + 1);
    switch (i % 7) {
        case 0:
            return "開く\t" + path;
        case 1:
            return "済\t" + path + "\t" + folder + "/済/2601/" + name;
        case 2:
            return "保留\t" + path + "\t" + folder + "/保留/" + name;
        case 3:
            // The remainder wraps past the last folder. With 5 folders, an offset of 1 or 2 cannot
            // land on the folder the task is already in.
            return "コピー\t" + path + "\t" + FOLDERS[(i + 1) % FOLDERS.size()] + "/" + name;
        case 4:
            return "移動\t" + path + "\t" + FOLDERS[(i + 2) % FOLDERS.size()] + "/" + name;
        case 5:
            return "回覧\t" + path + "\t/srv/共有フォルダ/回覧/260114_" + name + ".lnk";
        default:
            return "作成\t" + folder + "/260114_参考.lnk\thttps://example.com/資料/" + name;
    }
}

int make(const char* file, size_t entries) {
    std::string text = journal_header(guide_address());
    std::tm time{};
    // tm_year counts from 1900, so 126 is 2026; the month stays 0, which is January.
    time.tm_year = 126;
    for (size_t i = 0; i < entries; ++i) {
        time.tm_mday = 1 + static_cast<int>(i % 28);
        time.tm_hour = static_cast<int>(i % 24);
        time.tm_min = static_cast<int>(i % 60);
        text += journal_entry(time, message(i));
    }
    auto bytes = cp932_encode(text);
    // The comma operator prints the message and then yields 1 as the exit status. A single
    // character that cannot be encoded means that nothing is written.
    if (!bytes) return std::fputs("not code page 932\n", stderr), 1;
    write_new_file(file, *bytes);
    return 0;
}

}  // namespace
}  // namespace kelbrin

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4)
        return kelbrin::make(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (mode == "write" && argc == 2) {
        // Entry 1 takes the 済 branch, so the line timed has a source and a destination path.
        kelbrin::mlog(kelbrin::message(1));
        return 0;
    }
    std::fputs("usage: journal_bench make <file> <entries> | journal_bench write\n", stderr);
    return 2;
}
