#pragma once

// The request a response model answers; stored in the model as an int.
enum ModelKind : int {
  Plain = 0,        // a plain MusicModel, never parsed; any unknown kind
  Search = 1,       // searchMusic
  Download = 2,     // downloadMusic
  Inspire = 3,      // searchInspire
  ViewInspire = 4,  // viewInspire
};
