// The routing window on a compressor's link source: the routing panel on
// a channel's "comp link" controller, which lists the channels whose
// compressors can lead rather than ports and sockets (the panel knows the
// link controller). Its own type lets a screen tell its link window from
// a key window it opened on the same slot. GUI thread only.
#pragma once

#include "screens/io/routing/Routing.h"

class TLinkRoutingForm : public TRoutingForm {
public:
  explicit TLinkRoutingForm(ui::TComponent* Owner);
};
