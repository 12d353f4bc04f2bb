#include "snapshots/PivexProcessors.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"

namespace {
constexpr uint16_t kFirstProcessorID = uint16_t(cgPivex1) << 8;
// Each half of the pool serves the sends of channels in the same half of
// the engine.
constexpr int kPoolHalf = 256;

const tChannel* SendChannel(const tAuxSendModule* Send) { return dynamic_cast<const tChannel*>(Send->Parent); }

// The send a processor works for, as its input route holds it: the module
// type in bits 0 to 7, the aux in 8 to 15, the channel's ID above; the
// channel list and the node screens' copying read it so.
int32_t SendIdentity(const tAuxSendModule* Send) {
  const tChannel* c = SendChannel(Send);
  return int32_t(uint32_t(c ? c->ChannelID() : 0) << 16 | uint32_t(Send->ID.Band) << 8 | uint32_t(mtAuxSend));
}

std::string ChannelName(const tChannel* c) {
  if (!c) return {};
  if (!c->Title().empty()) return c->Title();
  std::string name;
  c->GetDefaultChannelName(name);
  return name;
}
}  // namespace

tPivexProcessors::tPivexProcessors(tConsole* aParent) : tGroup(aParent, cgPivex1, 0, "", "") {}
tPivexProcessors::tPivexProcessors(tKXStream& stream) : tGroup(stream) {}

tPivexProcessors* tPivexProcessors::Find() {
  return TheConsole ? dynamic_cast<tPivexProcessors*>(TheConsole->FindGroup(cgPivex1)) : nullptr;
}

int tPivexProcessors::ObtainProcessing(const tAuxSendModule* Send) {
  tPivexProcessors* group = Find();
  const tChannel* source = Send ? SendChannel(Send) : nullptr;
  if (!group || !source || !TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8 | Send->ID.Band))) return -1;
  const int signals = std::max<int>(1, source->ChannelStereoMode());
  const int first = source->nAudioChannel >= kPoolHalf ? kPoolHalf : 0;
  std::bitset<kPoolHalf> used;
  for (int i = 0; i < group->Count(); ++i) {
    const tChannel* p = group->Channel(i);
    if (!p || p->DataRec.InputRoute == 0 || p->nAudioChannel < first || p->nAudioChannel >= first + kPoolHalf) continue;
    for (int k = 0; k < std::max<int>(1, p->ChannelStereoMode()); ++k)
      if (p->nAudioChannel - first + k < kPoolHalf) used.set(size_t(p->nAudioChannel - first + k));
  }
  for (int start = 0; start + signals <= kPoolHalf; ++start) {
    bool free = true;
    for (int k = 0; k < signals && free; ++k) free = !used.test(size_t(start + k));
    if (free) return first + start;
  }
  return -1;
}

std::string tPivexProcessors::GetProcessorName(const tAuxSendModule* Send) {
  if (!Send) return {};
  const tChannel* aux = TheConsole ? TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8 | Send->ID.Band)) : nullptr;
  std::string name = ChannelName(SendChannel(Send)) + " > " + ChannelName(aux);
  if (name.size() > 31) name.resize(31);
  return name;
}

tChannel* tPivexProcessors::ProcessorOf(const tAuxSendModule* Send) const {
  if (!Send || Send->PivexProcessorID == 0) return nullptr;
  const int i = FindChannelIndex(Send->PivexProcessorID);
  return i >= 0 ? Channel(i) : nullptr;
}

bool tPivexProcessors::AddProcessor(tAuxSendModule* Send) {
  if (!Send || Send->PivexProcessorID != 0 || !Send->PivexInsertControl) return true;
  const int engine = ObtainProcessing(Send);
  tChannel* processor = nullptr;
  for (int i = 0; i < Count() && !processor; ++i)
    if (tChannel* p = Channel(i); p && p->DataRec.InputRoute == 0) processor = p;
  if (!processor && engine >= 0 && Count() < kMaxProcessors) {
    processor = tChannel::Create(this, uint16_t(kFirstProcessorID + Count()), 0, SendChannel(Send) ? SendChannel(Send)->ChannelStereoMode() : uint8_t(1));
    processor->CreateModules();
    Add(processor);
  }
  if (!processor || engine < 0) {
    if (MessageProc) MessageProc("Unable to recall Pivex Processing\r\nMaximum Pivex Processors in use");
    return false;
  }
  processor->nAudioChannel = engine;
  processor->DataRec.InputRoute = SendIdentity(Send);
  processor->DataRec.Title = GetProcessorName(Send);
  Send->SetPivexProcessor(processor->ChannelID());
  return true;
}

void tPivexProcessors::RemoveProcessor(tAuxSendModule* Send) {
  tChannel* processor = ProcessorOf(Send);
  if (!Send) return;
  if (processor) {
    std::bitset<256> all;
    all.set();
    for (int i = 0; i < processor->Count(); ++i)
      if (tModule* m = processor->Module(i)) m->FireDefaults(all);
    processor->nAudioChannel = -1;
    processor->DataRec.InputRoute = 0;
    processor->DataRec.Title.clear();
  }
  // The engine hears the send lose its processor before the ID goes.
  Send->SendPivexProcessor(true);
  Send->SetPivexProcessor(0);
}

tAuxSendModule* PivexSendOf(uint16_t ChannelID, int AuxIndex) {
  tChannel* c = TheConsole ? TheConsole->FindChannelID(ChannelID) : nullptr;
  if (!c || AuxIndex < 0 || AuxIndex > 255) return nullptr;
  for (int i = 0; i < c->Count(); ++i)
    if (auto* s = dynamic_cast<tAuxSendModule*>(c->Module(i)); s && s->ID.Band == AuxIndex) return s;
  return nullptr;
}

void InstallPivexProcessors() {
  ModelSnapshotHooks.CreatePivexProcessors = [](tConsole* Console) -> tGroup* { return new tPivexProcessors(Console); };
  ModelSnapshotHooks.LoadPivexProcessors = [](tKXStream& S) -> tGroup* { return new tPivexProcessors(S); };
}
