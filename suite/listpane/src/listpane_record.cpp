// Lists and records: the description of a list and one record of it.
#include <memory>
#include <string>
#include <vector>

#include "listpane/listpane.h"

struct listpane_desc::data {
  std::string name;
  LIST_TYPE type;
  int name_id;
  int help_id;
  // Copies owned by this description; a field's index here is also its index in a record.
  std::vector<std::unique_ptr<basic_field_desc>> fields;
};

// A null name becomes an empty one, and the last two arguments are ignored.
listpane_desc::listpane_desc(const char* list_name, LIST_TYPE type, int name_id, int help_id, int, int)
    : data_(new data{list_name ? list_name : "", type, name_id, help_id, {}}) {}
listpane_desc::~listpane_desc() { delete data_; }
// Clones each field, since the owning pointers cannot be shared between two descriptions.
listpane_desc::listpane_desc(const listpane_desc& other)
    : data_(new data{other.data_->name, other.data_->type, other.data_->name_id, other.data_->help_id, {}}) {
  for (const auto& field : other.data_->fields) data_->fields.emplace_back(field->clone());
}
// Stores a clone, so the caller's field object may be a local that goes away.
void listpane_desc::append_field_desc(const basic_field_desc& field) {
  data_->fields.emplace_back(field.clone());
}
const char* listpane_desc::list_name() const { return data_->name.c_str(); }
LIST_TYPE listpane_desc::list_type() const { return data_->type; }
int listpane_desc::name_id() const { return data_->name_id; }
int listpane_desc::help_id() const { return data_->help_id; }
int listpane_desc::field_count() const { return static_cast<int>(data_->fields.size()); }
// Null for an index outside the list, so callers loop up to field_count().
const basic_field_desc* listpane_desc::field(int index) const {
  if (index < 0 || index >= field_count()) return nullptr;
  return data_->fields[static_cast<std::size_t>(index)].get();
}

struct listpane_record::data {
  std::vector<std::string> fields;
};

listpane_record::listpane_record() : data_(new data) {}
listpane_record::~listpane_record() { delete data_; }
listpane_record::listpane_record(const listpane_record& other) : data_(new data(*other.data_)) {}
listpane_record& listpane_record::operator=(const listpane_record& other) {
  if (this != &other) *data_ = *other.data_;
  return *this;
}
int listpane_record::field_count() const { return static_cast<int>(data_->fields.size()); }
// The pointer leads into the record's own string and holds until that field changes. A missing
// field reads as "", so records of different lengths can be compared.
const char* listpane_record::get_field(int index) const {
  if (index < 0 || index >= field_count()) return "";
  return data_->fields[static_cast<std::size_t>(index)].c_str();
}
// Grows the record as needed: setting index 2 of an empty record gives "", "" and the value. Null
// is stored as "", and an index outside 0 to 1000 is ignored.
void listpane_record::set_field(int index, const char* value) {
  if (index < 0 || index > 1000) return;
  if (index >= field_count()) data_->fields.resize(static_cast<std::size_t>(index) + 1);
  data_->fields[static_cast<std::size_t>(index)] = value ? value : "";
}
// Compares the exact bytes and the number of fields, unlike same_as.
bool listpane_record::operator==(const listpane_record& other) const {
  return data_->fields == other.data_->fields;
}
// Leaves equality to each field's own rule, so two records with different texts can still count as
// the same.
bool listpane_record::same_as(const listpane_record& other, const listpane_desc& desc) const {
  for (int i = 0; i < desc.field_count(); ++i)
    if (!desc.field(i)->same(get_field(i), other.get_field(i))) return false;
  return true;
}
