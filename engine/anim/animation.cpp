// The clip player's bookkeeping: advancing states, fades, queued plays and
// handing the weighted poses to the blender. Conventions are in animation.h.
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/anim/animation_library.h"

namespace gm {

namespace {

// Time in these modes is not wrapped as it advances: it runs on past the clip's length, and pose()
// hands it to localTime() with the wrap mode.
bool repeats(const AnimationState& s) { return s.wrapMode == WrapMode::Loop || s.wrapMode == WrapMode::PingPong; }

// The end in the direction of play.
bool reachedEnd(const AnimationState& s) { return s.speed >= 0 ? s.time >= s.length() : s.time <= 0; }

// Only a Once clip stops counting as playing at its end. In any other mode a state plays for as
// long as it is enabled.
bool stillPlaying(const AnimationState& s) {
  return s.enabled && !(s.wrapMode == WrapMode::Once && reachedEnd(s));
}

// Depends on the speed at the moment of the call, so set a negative speed before starting a clip
// that is to run backwards.
float startTime(const AnimationState& s) { return s.speed < 0 ? s.length() : 0.f; }

// Game seconds until the state reaches the end of the clip (or of the current
// pass, when it repeats).
float secondsToEnd(const AnimationState& s) {
  // A clip at speed 0 never gets there, so it holds back a queued cross-fade until it is stopped
  // or told to fade out.
  if (s.speed == 0) return std::numeric_limits<float>::infinity();
  float len = s.length();
  float left;
  if (repeats(s) && len > 0) {
    // Length 2, time 5 and speed 2: the position is 1, 1 is left, so the answer is 0.5 seconds.
    float pos = std::fmod(s.time, len);
    // fmod keeps the sign: with length 2, time -0.5 becomes position 1.5.
    if (pos < 0) pos += len;
    left = s.speed > 0 ? len - pos : pos;
  } else {
    left = s.speed > 0 ? len - s.time : s.time;
  }
  return std::max(left, 0.f) / std::fabs(s.speed);
}

// This and requireClip() count on ctx.fail() not returning, as the pointer is dereferenced right
// after it.
AnimationLibrary& requireLibrary(FieldContext& ctx) {
  AnimationLibrary* lib = AnimationLibrary::current();
  if (!lib) ctx.fail("no animation library is loaded to look clips up in");
  return *lib;
}

const AnimationClip& requireClip(const nlohmann::json& v, FieldContext& ctx) {
  if (!v.is_string()) ctx.fail("expected a clip name");
  const std::string& name = v.get_ref<const std::string&>();
  const AnimationClip* clip = requireLibrary(ctx).clip(name);
  if (!clip) ctx.fail("unknown animation clip \"" + name + "\"");
  return *clip;
}

}  // namespace

void Animation::describe(FieldSet<Animation>& f) {
  f.field("playAutomatically", &Animation::playAutomatically);
  f.custom("clips", [](Animation& a, const nlohmann::json& v, FieldContext& ctx) {
    if (!v.is_array()) ctx.fail("expected a list of clip names");
    for (const auto& name : v) a.addClip(&requireClip(name, ctx));
  });
  // setClip() also adds the clip, so the default need not appear in "clips". null leaves no
  // default.
  f.custom("clip", [](Animation& a, const nlohmann::json& v, FieldContext& ctx) {
    a.setClip(v.is_null() ? nullptr : &requireClip(v, ctx));
  });
}

// ------------------------------------------------------------------ clips

Animation::Entry* Animation::findEntry(std::string_view name) {
  for (Entry& e : entries_)
    if (e.state->name() == name) return &e;
  return nullptr;
}

const Animation::Entry* Animation::findEntry(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.state->name() == name) return &e;
  return nullptr;
}

// Null, or a clip already held, changes nothing. Entries are not removed, because queued plays and
// copies refer to them by index.
void Animation::addClip(const AnimationClip* clip) {
  if (!clip) return;
  blender_.settlePending();  // the bindings it reads may move or be bound again
  if (Entry* e = findEntry(clip->name)) {
    if (&e->state->clip() == clip) return;
    // Same name, new clip: keep the state object (callers may hold it) but start over.
    stop(clip->name);
    // Compares with the old clip, so it must run before the state is switched to the new one.
    // stop() above has already dropped copies and queued plays of the old clip.
    if (defaultClip_ == &e->state->clip()) defaultClip_ = clip;
    e->state->clip_ = clip;
    e->state->wrapMode = clip->wrapMode;
    e->bound = false;
  } else {
    Entry entry;
    // The state is given its own index in entries_, through which its binding is found later. It
    // is held by pointer, so its address survives growth of the vector.
    entry.state.reset(new AnimationState(*clip, entries_.size()));
    entries_.push_back(std::move(entry));
  }
  // Clips added before start() are bound there instead.
  if (started_) bindAll();
}

void Animation::setClip(const AnimationClip* clip) {
  addClip(clip);
  defaultClip_ = clip;
}

AnimationState& Animation::state(std::string_view name) {
  if (AnimationState* s = findState(name)) return *s;
  throw std::out_of_range("Animation: no clip named \"" + std::string(name) + "\"");
}

AnimationState* Animation::findState(std::string_view name) {
  Entry* e = findEntry(name);
  return e ? e->state.get() : nullptr;
}

void Animation::bindAll() {
  std::string owner;
  for (Entry& e : entries_) {
    // Bindings already made are kept, so calling this after each added clip binds only the new
    // one.
    if (e.bound) continue;
    if (owner.empty()) owner = gameObject().path() + " (Animation)";
    e.binding = blender_.bind(e.state->clip(), transform(), owner);
    e.bound = true;
  }
}

// ------------------------------------------------------------- state walk

template <class F>
void Animation::forEachState(F&& fn) {
  // Clip states come first, then the queued copies. fn may stop a state but must not add or erase
  // one while these loops run.
  for (Entry& e : entries_) fn(*e.state);
  for (auto& c : copies_) fn(*c);
}

template <class F>
void Animation::forEachState(F&& fn) const {
  for (const Entry& e : entries_) fn(static_cast<const AnimationState&>(*e.state));
  for (const auto& c : copies_) fn(static_cast<const AnimationState&>(*c));
}

bool Animation::anyPlaying() const {
  bool any = false;
  forEachState([&](const AnimationState& s) { any = any || stillPlaying(s); });
  return any;
}

bool Animation::allReachedEnd() const {
  bool all = true;
  forEachState([&](const AnimationState& s) {
    // A repeating clip counts as ended only in the frame in which it completes a pass. Two loops
    // of length 1 and 1.5 started together first allow a queued play at 3 seconds. With nothing
    // enabled the answer is true.
    if (s.enabled && !(repeats(s) ? s.passEnded_ : reachedEnd(s))) all = false;
  });
  return all;
}

bool Animation::allWithin(float seconds) const {
  bool all = true;
  forEachState([&](const AnimationState& s) {
    // With a fade of 0.3 this turns true once each state has at most 0.3 seconds left, so the fade
    // can cover the clip's ending. States already fading out to a stop don't count.
    if (s.enabled && !s.stopWhenFaded_ && secondsToEnd(s) > seconds) all = false;
  });
  return all;
}

// A copy is only disabled here; the caller erases it with dropStoppedCopies() once its loop is
// done.
void Animation::stopState(AnimationState& s) {
  s.enabled = false;
  s.fading_ = false;
  s.stopWhenFaded_ = false;
  s.passEnded_ = false;
  s.time = startTime(s);
}

// length must be above 0. Going from weight 0.4 to 1 in 0.3 seconds gives a rate of 0.6 / 0.3 = 2
// per second.
void Animation::fadeTo(AnimationState& s, float target, float length, bool stopWhenFaded) {
  s.fadeTarget_ = target;
  s.stopWhenFaded_ = stopWhenFaded;
  float gap = std::fabs(target - s.weight);
  if (gap <= 0) {
    s.fading_ = false;
    // advance() stops only states that are fading, so one already at weight 0 has to be stopped
    // here or it would stay enabled.
    if (stopWhenFaded && target <= 0) stopState(s);
    return;
  }
  // The same duration whatever the start weight, so a fade interrupted half-way still ends on time.
  s.fadeRate_ = gap / length;
  s.fading_ = true;
}

void Animation::dropStoppedCopies() {
  if (copies_.empty()) return;
  copies_.erase(std::remove_if(copies_.begin(), copies_.end(), [](const auto& c) { return !c->enabled; }),
                copies_.end());
}

// ---------------------------------------------------------------- control

bool Animation::play() { return defaultClip_ && play(defaultClip_->name); }

bool Animation::play(std::string_view name) {
  Entry* e = findEntry(name);
  if (!e) return false;
  queue_.clear();
  AnimationState& s = *e->state;
  forEachState([&](AnimationState& o) {
    if (&o != &s && o.enabled) stopState(o);
  });
  // A clip that is still playing carries on from its current time at full weight; call rewind() to
  // start it over.
  if (!stillPlaying(s)) {
    s.time = startTime(s);
    s.passEnded_ = false;
  }
  s.enabled = true;
  s.weight = 1;
  s.fading_ = false;
  s.stopWhenFaded_ = false;
  dropStoppedCopies();
  return true;
}

bool Animation::crossFade(std::string_view name, float fadeLength) {
  Entry* e = findEntry(name);
  if (!e) return false;
  // Written this way round so that NaN takes the plain play as well as zero and negative lengths,
  // none of which fadeTo() could divide by.
  if (!(fadeLength > 0)) return play(name);
  queue_.clear();
  AnimationState& s = *e->state;
  // A clip still fading out turns round from where it is.
  if (!stillPlaying(s)) {
    s.time = startTime(s);
    s.passEnded_ = false;
    s.weight = 0;
  }
  s.enabled = true;
  fadeTo(s, 1, fadeLength, false);
  // Includes queued copies of the same clip: only the clip's own state fades in.
  forEachState([&](AnimationState& o) {
    if (&o != &s && o.enabled) fadeTo(o, 0, fadeLength, true);
  });
  dropStoppedCopies();
  return true;
}

bool Animation::playQueued(std::string_view name) { return enqueue(name, -1); }

bool Animation::crossFadeQueued(std::string_view name, float fadeLength) {
  return enqueue(name, fadeLength > 0 ? fadeLength : -1);
}

// A negative fadeLength means a hard switch. With nothing playing and nothing waiting, the clip
// starts at once.
bool Animation::enqueue(std::string_view name, float fadeLength) {
  Entry* e = findEntry(name);
  if (!e) return false;
  if (!anyPlaying() && queue_.empty()) return fadeLength < 0 ? play(name) : crossFade(name, fadeLength);
  // Stores an index, since addClip() may move the entries while the play waits.
  queue_.push_back({size_t(e - entries_.data()), fadeLength});
  return true;
}

// Does not go through play() or crossFade(), because those clear the queue and would lose the
// plays still waiting behind this one.
void Animation::startQueued(const QueuedPlay& q) {
  AnimationState& own = *entries_[q.entry].state;
  if (q.fadeLength < 0) {
    // The clip's own state is stopped too, so a clip queued after itself starts over from its
    // beginning.
    forEachState([&](AnimationState& o) {
      if (o.enabled) stopState(o);
    });
    dropStoppedCopies();
    own.enabled = true;
    own.weight = 1;
    own.time = startTime(own);
    return;
  }
  AnimationState* s = &own;
  std::unique_ptr<AnimationState> copy;
  if (own.enabled) {
    // The clip queued after itself: its earlier instance fades out meanwhile.
    copy.reset(new AnimationState(own.clip(), q.entry));
    // Speed and wrap mode may have been changed on the state since it was made, so the copy takes
    // the current values.
    copy->speed = own.speed;
    copy->wrapMode = own.wrapMode;
    s = copy.get();
  }
  forEachState([&](AnimationState& o) {
    if (&o != s && o.enabled) fadeTo(o, 0, q.fadeLength, true);
  });
  s->enabled = true;
  s->time = startTime(*s);
  s->passEnded_ = false;
  s->weight = 0;
  fadeTo(*s, 1, q.fadeLength, false);
  if (copy) copies_.push_back(std::move(copy));
}

// Moves the time only, for the clip's state and its copies; weights, fades and the enabled flag
// stay as they are.
void Animation::rewind(std::string_view name) {
  Entry* e = findEntry(name);
  if (!e) return;
  forEachState([&](AnimationState& s) {
    if (s.entry_ == e->state->entry_) s.time = startTime(s);
  });
}

void Animation::rewind() {
  forEachState([](AnimationState& s) { s.time = startTime(s); });
}

void Animation::stop(std::string_view name) {
  Entry* e = findEntry(name);
  if (!e) return;
  size_t index = e->state->entry_;
  forEachState([&](AnimationState& s) {
    if (s.entry_ == index) stopState(s);
  });
  // Waiting plays of this clip go too, or it would start again by itself. Those of other clips
  // stay queued.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const QueuedPlay& q) { return q.entry == index; }),
               queue_.end());
  dropStoppedCopies();
}

void Animation::stop() {
  forEachState([&](AnimationState& s) { stopState(s); });
  queue_.clear();
  dropStoppedCopies();
}

bool Animation::isPlaying(std::string_view name) const {
  const Entry* e = findEntry(name);
  return e && isPlaying(*e->state);
}

bool Animation::isPlaying(const AnimationState& clipState) const {
  // The clip's own state, then its queued copies: no other state shares its entry.
  if (stillPlaying(*entries_[clipState.entry_].state)) return true;
  for (const auto& c : copies_)
    if (c->entry_ == clipState.entry_ && stillPlaying(*c)) return true;
  return false;
}

bool Animation::isPlaying() const { return anyPlaying(); }

// ------------------------------------------------------------------ frame

void Animation::start() {
  // Set first, so that clips added from now on are bound immediately.
  started_ = true;
  bindAll();
  if (playAutomatically && defaultClip_) play(defaultClip_->name);
}

void Animation::update() {
  // The order matters: advance() sets the passEnded_ flags that startDueQueued() reads, and ended
  // clips are stopped only after posing, so that a Once clip shows its last pose.
  const bool onceEnded = advance(world().time().deltaTime());
  const bool queuedStarted = startDueQueued();
  // When nothing is drawn only the posing is skipped; time, fades and the queue go on.
  if (world().renderSettings().drawn) pose();
  // Posing changes no state: only a Once clip advance left at its end, or one a
  // queued play started, can be due to stop.
  if (onceEnded || queuedStarted)
    finishEnded();
  else
    dropStoppedCopies();
}

bool Animation::advance(float dt) {
  bool onceEnded = false;
  forEachState([&](AnimationState& s) {
    s.passEnded_ = false;
    if (!s.enabled) return;
    float before = s.time;
    s.time += dt * s.speed;
    float len = s.length();
    if (repeats(s)) {
      // Compares the number of whole passes before and after: with length 2, going from 1.9 to 2.1
      // takes it from 0 to 1. Playing backwards from 0.1 to -0.1 counts as well, from 0 to -1.
      s.passEnded_ = len > 0 && std::floor(before / len) != std::floor(s.time / len);
    } else {
      s.passEnded_ = reachedEnd(s);
    }
    if (s.fading_) {
      float step = s.fadeRate_ * dt;
      s.weight = s.weight < s.fadeTarget_ ? std::min(s.fadeTarget_, s.weight + step)
                                          : std::max(s.fadeTarget_, s.weight - step);
      // The exact comparison works because min and max above stop the weight on the target itself.
      if (s.weight == s.fadeTarget_) {
        s.fading_ = false;
        if (s.stopWhenFaded_ && s.weight <= 0) stopState(s);
      }
    }
    // Only reported here; stopping the clip now would reset its time before it is posed.
    onceEnded = onceEnded || (s.enabled && s.wrapMode == WrapMode::Once && reachedEnd(s));
  });
  return onceEnded;
}

bool Animation::startDueQueued() {
  bool started = false;
  // After one play starts, the next is tested against the clip just started, so it normally waits
  // for a later frame.
  while (!queue_.empty()) {
    QueuedPlay q = queue_.front();
    if (!(q.fadeLength < 0 ? allReachedEnd() : allWithin(q.fadeLength))) break;
    queue_.pop_front();
    startQueued(q);
    started = true;
  }
  return started;
}

void Animation::pose() {
  // Mostly one clip plays alone: its bones take their samples directly.
  const AnimationState* alone = nullptr;
  int playing = 0;
  forEachState([&](const AnimationState& s) {
    if (!s.enabled || s.weight <= 0) return;
    alone = &s;
    ++playing;
  });
  if (playing == 1) {
    // The sample is deferred, so settlePending() has to run before other blending or a change of
    // bindings.
    blender_.deferAlone(entries_[alone->entry_].binding, alone->clip().localTime(alone->time, alone->wrapMode),
                        alone->weight);
    return;
  }
  // Also reached when no state has any weight; begin() and apply() then run with no add() between
  // them.
  blender_.settlePending();
  blender_.begin();
  forEachState([&](const AnimationState& s) {
    if (!s.enabled || s.weight <= 0) return;
    blender_.add(entries_[s.entry_].binding, s.clip().localTime(s.time, s.wrapMode), s.weight);
  });
  blender_.apply();
}

// Touches only Once clips. Other modes that don't repeat stay enabled at their end until something
// stops them.
void Animation::finishEnded() {
  forEachState([&](AnimationState& s) {
    if (s.enabled && s.wrapMode == WrapMode::Once && reachedEnd(s)) stopState(s);
  });
  dropStoppedCopies();
}

}  // namespace gm
