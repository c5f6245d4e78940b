// The clip player: plays, cross-fades and queues clips on an object and the
// bones below it.
//
// Conventions:
//   - play(name) stops every other clip. A clip already playing keeps its time;
//     otherwise it starts from its beginning (time 0, or its end when its speed
//     is negative, so a reversed Once clip actually plays).
//   - crossFade(name, t) moves name's weight to 1 and every other playing
//     clip's weight to 0 within t seconds, then stops those.
//   - playQueued waits until every playing clip has reached its end (a Once
//     clip finishing, a looping one completing its first pass); crossFadeQueued
//     starts its fade when they are fadeLength seconds from their end. With
//     nothing playing both start at once. A queued clip overlapping a still
//     playing instance of itself gets a separate state; state(name) is always
//     the clip's own one. play, crossFade and stop drop pending queued plays.
//   - stop and rewind reset time to the beginning; a Once clip that reaches its
//     end holds its last pose and stops.
//   - Time advances by the scaled game delta in update(); a disabled component
//     neither advances nor poses.
//   - A clip playing alone at full weight poses each bone when something first
//     reads or sets it (Transform::deferPose), with the same values: bones no
//     one looks at (a headless run draws nothing) cost almost nothing.
//
// Scene values: "clips" (names looked up in AnimationLibrary::current()),
// "clip" (the default clip, added if missing) and "playAutomatically".
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/pose_blender.h"
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class AnimationState {
 public:
  const AnimationClip& clip() const { return *clip_; }
  const std::string& name() const { return clip_->name; }
  float length() const { return clip_->length; }
  float normalizedTime() const { return clip_->length > 0 ? time / clip_->length : 0.f; }

  float time = 0;     // seconds into the clip; keeps growing past the length while looping
  float speed = 1;    // 2 plays twice as fast, negative backwards
  float weight = 0;   // set to 1 by play
  WrapMode wrapMode;  // starts as the clip's own
  bool enabled = false;

 private:
  friend class Animation;
  AnimationState(const AnimationClip& clip, size_t entry) : wrapMode(clip.wrapMode), clip_(&clip), entry_(entry) {}

  const AnimationClip* clip_;
  size_t entry_;  // which clip entry (and binding) this belongs to
  bool fading_ = false;
  bool stopWhenFaded_ = false;
  bool passEnded_ = false;  // a loop pass (or the clip) ended during the last advance
  float fadeTarget_ = 1, fadeRate_ = 0;
};

class Animation : public Component {
  GM_COMPONENT(Animation)

 public:
  static void describe(FieldSet<Animation>& f);

  bool playAutomatically = true;

  // Adds by the clip's name; a different clip of the same name replaces it. The
  // clip must outlive the component (the library's do).
  void addClip(const AnimationClip* clip);
  bool hasClip(std::string_view name) const { return findEntry(name) != nullptr; }
  size_t clipCount() const { return entries_.size(); }
  const AnimationClip* clip() const { return defaultClip_; }
  void setClip(const AnimationClip* clip);

  // Throws std::out_of_range for an unknown name; findState returns null instead.
  AnimationState& state(std::string_view name);
  AnimationState* findState(std::string_view name);

  // All return false for an unknown name (or, for play(), no default clip).
  bool play();
  bool play(std::string_view name);
  bool crossFade(std::string_view name, float fadeLength = 0.3f);
  bool playQueued(std::string_view name);
  bool crossFadeQueued(std::string_view name, float fadeLength = 0.3f);
  void rewind(std::string_view name);
  void rewind();
  void stop(std::string_view name);
  void stop();
  bool isPlaying(std::string_view name) const;
  // The same for one of this component's states (findState's), without the
  // search by name: states live as long as the component.
  bool isPlaying(const AnimationState& clipState) const;
  bool isPlaying() const;
  // Plays queued but not yet started.
  size_t queuedCount() const { return queue_.size(); }

  void start() override;
  void update() override;
  // The bones keep the last pose they were given.
  void onDisable() override { blender_.settlePending(); }

 private:
  struct Entry {
    std::unique_ptr<AnimationState> state;
    ClipBinding binding;
    bool bound = false;
  };
  struct QueuedPlay {
    size_t entry;
    float fadeLength;  // < 0: a plain queued play
  };

  Entry* findEntry(std::string_view name);
  const Entry* findEntry(std::string_view name) const;
  void bindAll();
  // Whether a Once clip is left at its end / a queued play started.
  bool advance(float dt);
  bool startDueQueued();
  void pose();
  void finishEnded();

  bool enqueue(std::string_view name, float fadeLength);
  void startQueued(const QueuedPlay& q);
  template <class F>
  void forEachState(F&& fn);
  template <class F>
  void forEachState(F&& fn) const;
  bool anyPlaying() const;
  bool allReachedEnd() const;
  bool allWithin(float seconds) const;
  void stopState(AnimationState& s);
  void fadeTo(AnimationState& s, float target, float length, bool stopWhenFaded);
  void dropStoppedCopies();

  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<AnimationState>> copies_;  // queued instances overlapping their own clip
  std::deque<QueuedPlay> queue_;
  const AnimationClip* defaultClip_ = nullptr;
  PoseBlender blender_;
  bool started_ = false;
};

}  // namespace gm
