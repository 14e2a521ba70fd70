// ListPane.dll: the suite's list editor. A caller describes one or more lists
// (a list file, a name, a type and its fields), adds each to a
// listpane_window and shows the window modally; the user adds, edits and
// deletes records, and OK writes every list back to its file. The list files
// are read and written by the editor only.
//
// Every class keeps its data inside the DLL; only plain values and texts
// (ANSI) cross the boundary.
#pragma once

#include <windows.h>

#ifdef LISTPANE_BUILD
#define LISTPANE_API __declspec(dllexport)
#else
#define LISTPANE_API __declspec(dllimport)
#endif

enum LIST_TYPE { LIST_BLACK = 1, LIST_WHITE = 2 };

enum FIELD_KIND { FIELD_FILE = 1, FIELD_DIR = 2, FIELD_TEXT = 3, FIELD_BOOLEAN = 4 };

// What every field has: a title (a string id of the editor, or of the
// caller's table) and whether it must not be empty.
class LISTPANE_API basic_field_desc {
 public:
  basic_field_desc();
  virtual ~basic_field_desc();
  void set_title_id(int title_id);
  void integrant(bool required);
  int title_id() const;
  bool is_integrant() const;
  virtual FIELD_KIND kind() const = 0;
  // True when `value` is acceptable for this field.
  virtual bool accepts(const char* value) const;
  // The value a new record starts with.
  virtual const char* initial_value() const;
  // Whether two values are the same (text fields may ignore case).
  virtual bool same(const char* a, const char* b) const;
  virtual basic_field_desc* clone() const = 0;

 private:
  int title_id_;
  bool integrant_;
};

// A file name: no characters a file name cannot hold, not ending in "\".
class LISTPANE_API file_field_desc : public basic_field_desc {
 public:
  FIELD_KIND kind() const override;
  bool accepts(const char* value) const override;
  bool same(const char* a, const char* b) const override;
  basic_field_desc* clone() const override;
};

// A folder path.
class LISTPANE_API dir_field_desc : public basic_field_desc {
 public:
  FIELD_KIND kind() const override;
  bool accepts(const char* value) const override;
  bool same(const char* a, const char* b) const override;
  basic_field_desc* clone() const override;
};

// Free text, one line; compared ignoring case unless sense_case(true).
class LISTPANE_API text_field_desc : public basic_field_desc {
 public:
  text_field_desc();
  void sense_case(bool sensitive);
  FIELD_KIND kind() const override;
  bool accepts(const char* value) const override;
  bool same(const char* a, const char* b) const override;
  basic_field_desc* clone() const override;

 private:
  bool sense_case_;
};

// Yes or no, stored as "1" or "0".
class LISTPANE_API boolean_field_desc : public basic_field_desc {
 public:
  boolean_field_desc();
  void default_value(bool value);
  FIELD_KIND kind() const override;
  bool accepts(const char* value) const override;
  const char* initial_value() const override;
  basic_field_desc* clone() const override;

 private:
  bool default_;
};

// One list: its name, type, two description string ids, and its fields.
class LISTPANE_API listpane_desc {
 public:
  listpane_desc(const char* list_name, LIST_TYPE type, int name_id, int help_id, int reserved1 = 0xFFFF,
                int reserved2 = 0xFFFF);
  ~listpane_desc();
  listpane_desc(const listpane_desc& other);
  listpane_desc& operator=(const listpane_desc&) = delete;
  // Keeps a copy of `field`.
  void append_field_desc(const basic_field_desc& field);
  const char* list_name() const;
  LIST_TYPE list_type() const;
  int name_id() const;
  int help_id() const;
  int field_count() const;
  const basic_field_desc* field(int index) const;

 private:
  struct data;
  data* data_;
};

// One record: a text per field.
class LISTPANE_API listpane_record {
 public:
  listpane_record();
  ~listpane_record();
  listpane_record(const listpane_record& other);
  listpane_record& operator=(const listpane_record& other);
  int field_count() const;
  // The field's text; "" past the last field.
  const char* get_field(int index) const;
  void set_field(int index, const char* value);
  // Every field equal, texts compared exactly.
  bool operator==(const listpane_record& other) const;
  bool operator!=(const listpane_record& other) const { return !(*this == other); }
  // Every field equal as `desc`'s fields compare them.
  bool same_as(const listpane_record& other, const listpane_desc& desc) const;

 private:
  struct data;
  data* data_;
};

// Walks the records of one list as the editor currently holds them.
class LISTPANE_API record_iterator {
 public:
  virtual ~record_iterator();
  virtual void reset() = 0;
  // The next record, or null after the last.
  virtual const listpane_record* next() = 0;
  virtual int count() const = 0;
};

// A caller's check of a record the user wants to add or change. Return false
// to refuse it (the check tells the user why).
class LISTPANE_API valid_check {
 public:
  virtual ~valid_check();
  virtual bool check(HWND owner, const listpane_record& record, const listpane_desc& desc) = 0;
};

class LISTPANE_API listpane_window {
 public:
  listpane_window();
  ~listpane_window();
  listpane_window(const listpane_window&) = delete;
  listpane_window& operator=(const listpane_window&) = delete;

  // Adds the list kept in `list_file` (a missing file is an empty list).
  // `iterator`, when given, receives the list's iterator (valid while the
  // window lives); `check` (may be null) is asked before a record is taken;
  // `flags` and `callback` are kept for the caller. 1 when the list was
  // added, 0 when the file is damaged or the arguments are wrong.
  int add_window(const char* list_file, const listpane_desc& desc, record_iterator** iterator,
                 valid_check* check, int flags, void* callback);
  // Runs the editor modally with `title`; OK writes every list back to its
  // file, all of them or (when one cannot be written) none. A list file that
  // add_window found damaged is first reported in a message box and not
  // edited. IDOK, IDCANCEL, or -1 when there is no list or no window.
  INT_PTR show_windows(const char* title, HWND parent = nullptr);

 private:
  struct data;
  data* data_;
};
