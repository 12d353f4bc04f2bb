// What the console model knows of the screen objects that show a control.
// The drawn touch controls implement it; the model never depends on drawing.
#pragma once

class tTallyObject {
public:
  virtual ~tTallyObject() = default;
  // A drawn touch control keeps the reference of the control it shows in
  // its Tag. A control that is being destroyed calls this on every screen
  // object among its tallies so that none keeps a dangling reference;
  // screen objects without such a reference do nothing.
  virtual void ClearTag() {}
};
