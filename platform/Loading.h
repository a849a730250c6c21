// Form loading. A form assigns the stored properties of its components in
// their declared order while they are loading; a control that behaves
// differently while its form loads (no change notices before its window
// exists) asks Loading().
#pragma once

#include <initializer_list>
#include <vector>

namespace calvora {

class TLoadable {
 public:
  virtual ~TLoadable() = default;

  // Scopes nest; Loaded() runs when the outermost one ends.
  void BeginLoading() { ++loading_; }
  void EndLoading() {
    if (loading_ > 0 && --loading_ == 0) Loaded();
  }
  bool Loading() const { return loading_ > 0; }

 protected:
  virtual void Loaded() {}

 private:
  int loading_ = 0;
};

// Keeps the given controls loading for the life of the scope.
class TLoadingScope {
 public:
  TLoadingScope(std::initializer_list<TLoadable*> controls) : controls_(controls) {
    for (TLoadable* c : controls_)
      c->BeginLoading();
  }
  ~TLoadingScope() {
    for (TLoadable* c : controls_)
      c->EndLoading();
  }
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

 private:
  std::vector<TLoadable*> controls_;
};

}  // namespace calvora
