// The recursive filtered listing of a tree of 100,000 files in 1,000 folders,
// beside two baselines in the same run: a plain readdir + lstat walk that
// collects the same paths, and std::filesystem::recursive_directory_iterator.
// The listing takes an item's kind from its directory entry where the file
// system gives it, so it can beat the walk that lstat()s every item.
#include <zorfoundation/Files.h>

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTopFolders = 10;
constexpr int kSubfoldersEach = 99;  // 10 + 10 * 99 = 1,000 folders
constexpr int kFilesPerFolder = 100;  // 100,000 files
constexpr int kOtherEvery = 10;       // every tenth file is not a .wav

// The generated tree, made once per run and removed at exit.
class Tree {
 public:
  Tree() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the X's in place, so root_
    // can take the name only after the call.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/zorbench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (int top = 0; top < kTopFolders; ++top) {
      const std::string topFolder = root_ + "/take" + std::to_string(top);
      // mkdir creates a single level, so the top folder has to be filled before the reels inside
      // it.
      Fill(topFolder);
      for (int sub = 0; sub < kSubfoldersEach; ++sub) Fill(topFolder + "/reel" + std::to_string(sub));
    }
  }
  ~Tree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  size_t Matches() const { return matches_; }

 private:
  void Fill(const std::string& folder) {
    if (mkdir(folder.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed");
    for (int i = 0; i < kFilesPerFolder; ++i) {
      // i = 0, 10, ..., 90 become .xml, which leaves 90 .wav files in each folder.
      const bool other = i % kOtherEvery == 0;
      const std::string file = folder + "/clip_" + std::to_string(i) + (other ? ".xml" : ".wav");
      // O_EXCL refuses a name that already exists, so matches_ cannot count one file twice.
      const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) throw std::runtime_error("open failed");
      close(fd);
      if (!other) ++matches_;
    }
  }

  std::string root_;
  // The count every listing is checked against: 1,000 folders * 90 .wav files = 90,000.
  size_t matches_ = 0;
};

// The first benchmark to run builds the tree, before its timed loop; later ones reuse it. It must
// stay unchanged, since Matches() is counted only while it is filled.
const Tree& TheTree() {
  static const Tree tree;
  return tree;
}

bool EndsWith(const char* name, const char* suffix) {
  const size_t length = std::strlen(name);
  const size_t suffixLength = std::strlen(suffix);
  // The length test comes first because a shorter name would make the pointer start before the
  // string. For "clip_7.wav", 10 - 4 = 6, so the four bytes from offset 6 are compared.
  return length >= suffixLength && std::memcmp(name + length - suffixLength, suffix, suffixLength) == 0;
}

// The plain walk: readdir, lstat of every item, recursion into folders, links
// skipped, matching paths collected.
void PlainWalk(const std::string& folder, std::vector<std::string>& out) {
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened adds nothing; the caller's count check then reports the
  // shortfall.
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    // Following "." or ".." would walk the same folders again without end.
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat info;
    // lstat describes a link itself, so a link fails both tests below and cannot lead the
    // recursion into a cycle.
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // This folder's stream stays open during the recursion, so open descriptors grow with depth:
      // three here, for the root, a take and a reel.
      PlainWalk(path, out);
    } else if (S_ISREG(info.st_mode) && EndsWith(entry->d_name, ".wav")) {
      out.push_back(std::move(path));
    }
  }
  closedir(dir);
}

void BM_PlainReaddirLstatWalk(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) {
    std::vector<std::string> files;
    PlainWalk(tree.Root(), files);
    if (files.size() != tree.Matches()) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(files.data());
  }
  // Items are files visited, not files matched: 10 * 100 * 100 = 100,000 per pass, the .xml ones
  // included.
  state.SetItemsProcessed(state.iterations() * kTopFolders * (kSubfoldersEach + 1) * kFilesPerFolder);
}

void BM_StdRecursiveDirectoryIterator(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.Root())) {
      // is_regular_file follows links where the plain walk skips them; the generated tree has
      // none, so both reach the same count.
      if (entry.is_regular_file() && entry.path().extension() == ".wav") {
        files.push_back(entry.path().string());
      }
    }
    if (files.size() != tree.Matches()) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(files.data());
  }
  state.SetItemsProcessed(state.iterations() * kTopFolders * (kSubfoldersEach + 1) * kFilesPerFolder);
}

void BM_FolderFilteredRecursiveListing(benchmark::State& state) {
  const Tree& tree = TheTree();
  // Built once outside the loop, so the path's conversion to UTF-16 is not part of the measured
  // listing.
  const Korvanta::FileUtils::Folder root(baltrun::utility::UTF8to16(tree.Root()));
  for (auto _ : state) {
    // Both lists start empty in each pass, so results do not pile up and the count stays
    // comparable. Their allocation and release are timed, as in the two baselines.
    std::vector<UTF16String> files;
    std::vector<Korvanta::FileUtils::Folder> folders;
    root.GetContainedFileAndFolderList(nullptr, reinterpret_cast<const unsigned char*>(".wav"),
                                       files, folders, true);
    if (files.size() != tree.Matches()) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(files.data());
  }
  state.SetItemsProcessed(state.iterations() * kTopFolders * (kSubfoldersEach + 1) * kFilesPerFolder);
}

}  // namespace

BENCHMARK(BM_PlainReaddirLstatWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdRecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderFilteredRecursiveListing)->Unit(benchmark::kMillisecond);
