// KovNoteTrace.exe: prints the records of the Notes scanner's trace log
// "KovGuardNote.log" (its fields are XORed with the low byte of their
// length), one line each: flag, category, source line, time, message, file.
//
//   KovNoteTrace.exe [KovGuardNote.log]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

bool ReadWord(FILE* file, uint32_t* value) { return fread(value, 4, 1, file) == 1; }

bool ReadField(FILE* file, std::string* text) {
  uint32_t length = 0;
  if (!ReadWord(file, &length) || length > (1u << 20)) return false;
  text->assign(length, '\0');
  if (length && fread(&(*text)[0], 1, length, file) != length) return false;
  for (char& c : *text) c = static_cast<char>(c ^ (length & 0xFF));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "KovGuardNote.log";
  FILE* file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "KovNoteTrace: cannot open %s\n", path);
    return 1;
  }
  int records = 0;
  for (;;) {
    uint32_t flag = 0, category = 0, line = 0;
    std::string time_text, message, source;
    if (!ReadWord(file, &flag)) break;
    if (!ReadWord(file, &category) || !ReadWord(file, &line) || !ReadField(file, &time_text) ||
        !ReadField(file, &message) || !ReadField(file, &source)) {
      fprintf(stderr, "KovNoteTrace: record %d is cut short\n", records + 1);
      fclose(file);
      return 1;
    }
    while (!source.empty() && (source.back() == '\n' || source.back() == '\r')) source.pop_back();
    printf("%s %u %s:%u %s %s\n", flag ? "progress" : "failure ", category, source.c_str(), line,
           time_text.c_str(), message.c_str());
    ++records;
  }
  fclose(file);
  printf("%d records\n", records);
  return 0;
}
