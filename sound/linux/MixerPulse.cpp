/*
 * Drives the sound server through a threaded main loop. ConnexionPulse owns the loop and the
 * context, and turns each asynchronous request into a blocking call bounded by a delay.
 * ElementsMixerPulse presents five mixer elements: it keeps the Master and PCM levels itself and
 * applies their product to the program's own playback streams, while Capture maps to the chosen
 * source's volume and ports. SurveillancePulse watches one device and the program's streams on it,
 * and calls its callback once when either goes away. The free functions open one connection per
 * use, and list or pick the server's devices.
 */
#include "sound/linux/MixerPulse.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "sound/ChoixPeripheriques.h"

namespace vestral {
namespace {

constexpr long kVolume_plein = PA_VOLUME_NORM;
constexpr char kSource_defaut[] = "@DEFAULT_SOURCE@";

// One connection to the server on its own thread. A request is started
// under the loop's lock and waited for at most the delay; a request that
// times out, or a server that goes away, ends the connection's use: every
// later request fails at once, so that a stuck server costs one delay.
class ConnexionPulse {
 public:
  // Holds one request's result. The server's callback fills the derived fields and ends with
  // Terminer, which wakes Executer under the connection's mutex.
  struct Requete {
    ConnexionPulse* connexion = nullptr;
    bool fini = false;
    bool reussi = false;
    void Terminer(bool ok) {
      std::lock_guard verrou(connexion->mutex_);
      fini = true;
      reussi = ok;
      connexion->condition_.notify_all();
    }
  };

  // Null when the loop, the context or the connection fails, or when the context is not ready
  // within the delay; the half-built object is then destroyed through the destructor.
  static std::unique_ptr<ConnexionPulse> Ouvrir(std::chrono::milliseconds delai) {
    auto c = std::unique_ptr<ConnexionPulse>(new ConnexionPulse(delai));
    if (!c->Connecter()) return nullptr;
    return c;
  }

  ~ConnexionPulse() {
    // The loop thread stops first, so no callback runs while the context is taken down; its
    // callbacks are cleared before it disconnects.
    if (boucle_) pa_threaded_mainloop_stop(boucle_);
    if (contexte_) {
      pa_context_set_state_callback(contexte_, nullptr, nullptr);
      pa_context_set_subscribe_callback(contexte_, nullptr, nullptr);
      pa_context_disconnect(contexte_);
      pa_context_unref(contexte_);
    }
    if (boucle_) pa_threaded_mainloop_free(boucle_);
  }
  ConnexionPulse(const ConnexionPulse&) = delete;
  ConnexionPulse& operator=(const ConnexionPulse&) = delete;

  bool Perdue() const { return perdue_.load(); }
  pa_context* Contexte() { return contexte_; }
  pa_threaded_mainloop* Boucle() { return boucle_; }

  // Runs `lancer(contexte, requete)` under the lock (it returns the
  // operation, whose callback ends with requete.Terminer) and waits for it.
  template <class Lancer>
  bool Executer(Requete& requete, Lancer&& lancer) {
    // A lost connection fails at once, so a stuck server costs the delay only once.
    if (Perdue()) return false;
    requete.connexion = this;
    pa_threaded_mainloop_lock(boucle_);
    // The operation is started under the loop's lock, because the loop thread runs the callbacks.
    pa_operation* operation = lancer(contexte_, requete);
    pa_threaded_mainloop_unlock(boucle_);
    if (operation == nullptr) return false;
    bool fini = false;
    {
      std::unique_lock verrou(mutex_);
      // Waits up to delai_; a connection lost meanwhile ends the wait early as a failure.
      fini = condition_.wait_for(verrou, delai_, [&] { return requete.fini || Perdue(); }) &&
             requete.fini;
    }
    // With the loop's lock held no callback is running, so a callback that finished just after the
    // timeout is still seen before the operation is cancelled.
    pa_threaded_mainloop_lock(boucle_);
    if (!fini) {
      std::lock_guard verrou(mutex_);
      fini = requete.fini;
    }
    if (!fini) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(boucle_);
    // A timed-out request makes every later request fail at once.
    if (!fini) perdue_.store(true);
    return fini && requete.reussi;
  }

  // A request with only a success flag (volume, mute, port...).
  static void Succes(pa_context*, int ok, void* donnees) {
    static_cast<Requete*>(donnees)->Terminer(ok != 0);
  }

 private:
  explicit ConnexionPulse(std::chrono::milliseconds delai) : delai_(delai) {}

  bool Connecter() {
    boucle_ = pa_threaded_mainloop_new();
    if (!boucle_) return false;
    pa_proplist* proprietes = pa_proplist_new();
    pa_proplist_sets(proprietes, PA_PROP_APPLICATION_NAME, "vestral");
    contexte_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(boucle_), "vestral", proprietes);
    pa_proplist_free(proprietes);
    if (!contexte_) return false;
    pa_context_set_state_callback(contexte_, Etat, this);
    // With autospawn off, a missing server fails here instead of being started.
    if (pa_context_connect(contexte_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(boucle_) < 0) return false;
    std::unique_lock verrou(mutex_);
    // Etat sets pret_ on READY and perdue_ on any bad state; success needs READY within the delay
    // with the connection not lost.
    return condition_.wait_for(verrou, delai_, [&] { return pret_ || Perdue(); }) && pret_ &&
           !Perdue();
  }

  // Runs on the loop thread, and takes mutex_ so the waits in Connecter and Executer see the flags
  // change.
  static void Etat(pa_context* contexte, void* donnees) {
    auto* c = static_cast<ConnexionPulse*>(donnees);
    const pa_context_state_t etat = pa_context_get_state(contexte);
    std::lock_guard verrou(c->mutex_);
    // Any state that is not good, including a failure after READY, marks the connection lost.
    if (etat == PA_CONTEXT_READY) c->pret_ = true;
    if (!PA_CONTEXT_IS_GOOD(etat)) c->perdue_.store(true);
    c->condition_.notify_all();
  }

  const std::chrono::milliseconds delai_;
  pa_threaded_mainloop* boucle_ = nullptr;
  pa_context* contexte_ = nullptr;
  std::mutex mutex_;
  std::condition_variable condition_;
  bool pret_ = false;
  std::atomic<bool> perdue_{false};
};

using Requete = ConnexionPulse::Requete;

// The selected source's volume and ports, filled by Recevoir_source.
struct InfoSource : Requete {
  bool trouvee = false;
  pa_cvolume volume{};
  std::vector<std::string> ports;
  std::vector<std::string> descriptions_ports;
  std::string port_actif;
};

void Recevoir_source(pa_context*, const pa_source_info* info, int fin, void* donnees) {
  auto* r = static_cast<InfoSource*>(donnees);
  // fin > 0 is the end of the list and fin < 0 an error; success also needs a source to have been
  // seen.
  if (fin != 0) {
    r->Terminer(fin > 0 && r->trouvee);
    return;
  }
  if (info == nullptr) return;
  r->trouvee = true;
  r->volume = info->volume;
  r->ports.clear();
  r->descriptions_ports.clear();
  for (uint32_t i = 0; i < info->n_ports; ++i) {
    r->ports.emplace_back(info->ports[i]->name);
    // A port without a description is shown by its name.
    r->descriptions_ports.emplace_back(info->ports[i]->description ? info->ports[i]->description
                                                                   : info->ports[i]->name);
  }
  // Empty when the source has no active port, which Lire then maps to item 0.
  r->port_actif = info->active_port ? info->active_port->name : "";
}

// A stream belongs to this program when its process id property equals getpid().
bool Est_a_nous(const pa_proplist* proprietes) {
  const char* pid = pa_proplist_gets(proprietes, PA_PROP_APPLICATION_PROCESS_ID);
  return pid != nullptr && std::to_string(::getpid()) == pid;
}

// Only ASCII capitals are changed.
std::string Minuscules(std::string texte) {
  for (char& c : texte)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return texte;
}

// The item name of a source port: its kind when the port's name tells it.
std::string Nom_port(const std::string& nom, const std::string& description) {
  // "line" is checked before "mic", so a name holding both gives "Line".
  const std::string n = Minuscules(nom);
  if (n.find("line") != std::string::npos) return "Line";
  if (n.find("mic") != std::string::npos) return "Mic";
  return description;
}

// The indices of the five elements in the vector Elements returns.
enum Element : std::size_t { kMaster, kPcm, kLigne, kMicro, kCapture };

class ElementsMixerPulse : public ElementsMixer {
 public:
  ElementsMixerPulse(std::unique_ptr<ConnexionPulse> connexion, std::string source)
      : connexion_(std::move(connexion)), source_(source.empty() ? kSource_defaut : source) {
    pa_threaded_mainloop_lock(connexion_->Boucle());
    pa_context_set_subscribe_callback(connexion_->Contexte(), Evenement, this);
    // Watches new sink inputs, so that Evenement gives the program's later streams the current
    // levels; the subscription's own result is not waited for.
    pa_operation* o = pa_context_subscribe(connexion_->Contexte(), PA_SUBSCRIPTION_MASK_SINK_INPUT,
                                           nullptr, nullptr);
    if (o) pa_operation_unref(o);
    pa_threaded_mainloop_unlock(connexion_->Boucle());
  }
  ~ElementsMixerPulse() override {
    // The loop stops before this object goes: no callback sees it gone.
    connexion_.reset();
  }

  // Capture gets its volume only when the source can be read. Its ports are offered as sources
  // only when there are two or more; otherwise it offers "Line" and "Mic", whose choice is only
  // stored in element_virtuel_. ports_ is set here, so Lire and Ecrire pick sources from the list
  // of the last call.
  std::vector<ElementSimple> Elements() override {
    std::vector<ElementSimple> elements(5);
    for (std::size_t i : {kMaster, kPcm}) {
      elements[i].nom = i == kMaster ? "Master" : "PCM";
      elements[i].volume_lecture = elements[i].interrupteur_lecture = true;
      elements[i].max_lecture = kVolume_plein;
    }
    elements[kLigne].nom = "Line";
    elements[kMicro].nom = "Mic";
    elements[kLigne].interrupteur_lecture = elements[kMicro].interrupteur_lecture = true;
    ElementSimple& capture = elements[kCapture];
    capture.nom = "Capture";
    InfoSource info;
    if (Source(info)) {
      capture.volume_capture = true;
      capture.max_capture = kVolume_plein;
      capture.mono_capture = info.volume.channels < 2;
      ports_ = info.ports.size() >= 2 ? info.ports : std::vector<std::string>{};
      for (std::size_t i = 0; i < ports_.size(); ++i)
        capture.sources_capture.push_back(Nom_port(info.ports[i], info.descriptions_ports[i]));
      if (ports_.empty()) capture.sources_capture = {"Line", "Mic"};
    }
    return elements;
  }

  bool Lire(std::size_t element, Grandeur grandeur, int canal, long& valeur) override {
    if (connexion_->Perdue()) return false;
    // Channel 1 is the right channel; any other value reads the left.
    const int c = canal == 1 ? 1 : 0;
    switch (element) {
      case kMaster:
      case kPcm: {
        // Master and PCM are read from the local state, under the lock the loop thread also takes.
        std::lock_guard verrou(etat_);
        const Flux& f = flux_[element];
        valeur = grandeur == Grandeur::Volume_lecture ? f.volume[c] : f.actif;
        return grandeur == Grandeur::Volume_lecture || grandeur == Grandeur::Interrupteur_lecture;
      }
      case kLigne:
      case kMicro:
        valeur = 0;  // never in the playback mix
        return grandeur == Grandeur::Interrupteur_lecture;
      case kCapture: {
        InfoSource info;
        if (!Source(info)) return false;
        if (grandeur == Grandeur::Volume_capture) {
          // On a mono source either channel reads its single value.
          valeur = info.volume.values[std::min<int>(c, info.volume.channels - 1)];
          return true;
        }
        if (grandeur != Grandeur::Source_capture) return false;
        if (ports_.empty()) {
          valeur = element_virtuel_;
          return true;
        }
        // An active port outside the list reads as item 0.
        const auto p = std::find(ports_.begin(), ports_.end(), info.port_actif);
        valeur = p == ports_.end() ? 0 : p - ports_.begin();
        return true;
      }
    }
    return false;
  }

  bool Ecrire(std::size_t element, Grandeur grandeur, int canal, long valeur) override {
    if (connexion_->Perdue()) return false;
    switch (element) {
      case kMaster:
      case kPcm: {
        {
          std::lock_guard verrou(etat_);
          Flux& f = flux_[element];
          if (grandeur == Grandeur::Volume_lecture) {
            // A negative canal sets both channels.
            for (int c = 0; c < 2; ++c)
              if (canal < 0 || canal == c) f.volume[c] = valeur;
          } else if (grandeur == Grandeur::Interrupteur_lecture) {
            f.actif = valeur != 0;
          } else {
            return false;
          }
        }
        return Appliquer_aux_flux();
      }
      case kLigne:
      case kMicro:
        // Line and Mic accept only being switched off, since they never reach the playback mix.
        return grandeur == Grandeur::Interrupteur_lecture && valeur == 0;
      case kCapture:
        if (grandeur == Grandeur::Volume_capture) return Volume_source(canal, valeur);
        if (grandeur != Grandeur::Source_capture) return false;
        if (ports_.empty()) {
          element_virtuel_ = valeur;
          return true;
        }
        // Refuses a port index outside the list instead of sending it to the server.
        if (valeur < 0 || static_cast<std::size_t>(valeur) >= ports_.size()) return false;
        return Port_source(ports_[static_cast<std::size_t>(valeur)]);
    }
    return false;
  }

 private:
  // Full level and switched on until Ecrire changes them.
  struct Flux {
    std::array<long, 2> volume{kVolume_plein, kVolume_plein};
    bool actif = true;
  };

  bool Source(InfoSource& info) {
    return connexion_->Executer(info, [&](pa_context* c, Requete&) {
      return pa_context_get_source_info_by_name(c, source_.c_str(), Recevoir_source, &info);
    });
  }

  bool Volume_source(int canal, long valeur) {
    InfoSource info;
    if (!Source(info)) return false;
    // The current volume is read first, so the server gets the source's own channel count.
    pa_cvolume volume = info.volume;
    const auto v = static_cast<pa_volume_t>(std::clamp<long>(valeur, 0, PA_VOLUME_MAX));
    // A negative canal sets every channel; on a mono source canal 1 also sets its single channel.
    for (int i = 0; i < volume.channels; ++i)
      if (canal < 0 || canal == i || (canal == 1 && volume.channels == 1)) volume.values[i] = v;
    Requete r;
    return connexion_->Executer(r, [&](pa_context* c, Requete& requete) {
      return pa_context_set_source_volume_by_name(c, source_.c_str(), &volume,
                                                  ConnexionPulse::Succes, &requete);
    });
  }

  bool Port_source(const std::string& port) {
    Requete r;
    return connexion_->Executer(r, [&](pa_context* c, Requete& requete) {
      return pa_context_set_source_port_by_name(c, source_.c_str(), port.c_str(),
                                                ConnexionPulse::Succes, &requete);
    });
  }

  // The level every stream of the program gets: the output level times the
  // wave level, and muted when either is.
  pa_cvolume Volume_flux(uint8_t canaux, bool& muet) {
    // With Master at half of PA_VOLUME_NORM and PCM at full, every channel gets half. Channels
    // past the second take the right channel's product, and there is always at least one channel.
    std::lock_guard verrou(etat_);
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = std::max<uint8_t>(canaux, 1);
    for (int i = 0; i < volume.channels; ++i) {
      const int c = std::min(i, 1);
      const long v = flux_[kMaster].volume[c] * flux_[kPcm].volume[c] / kVolume_plein;
      volume.values[i] = static_cast<pa_volume_t>(std::clamp<long>(v, 0, PA_VOLUME_MAX));
    }
    // Muted when either switch is off.
    muet = !flux_[kMaster].actif || !flux_[kPcm].actif;
    return volume;
  }

  // The index and channel count of each of the program's sink inputs.
  struct ListeFlux : Requete {
    std::vector<std::pair<uint32_t, uint8_t>> flux;  // index, channels
  };
  static void Recevoir_flux(pa_context*, const pa_sink_input_info* info, int fin, void* donnees) {
    auto* r = static_cast<ListeFlux*>(donnees);
    if (fin != 0) {
      r->Terminer(fin > 0);
      return;
    }
    // Only the program's own streams are kept.
    if (info && Est_a_nous(info->proplist))
      r->flux.emplace_back(info->index, info->channel_map.channels);
  }

  bool Appliquer_aux_flux() {
    ListeFlux liste;
    if (!connexion_->Executer(liste, [&](pa_context* c, Requete&) {
          return pa_context_get_sink_input_info_list(c, Recevoir_flux, &liste);
        }))
      return false;
    bool reussi = true;
    // Each stream gets its volume and then its mute. A failure makes the result false, but the
    // other streams are still set.
    for (const auto& [index, canaux] : liste.flux) {
      bool muet = false;
      const pa_cvolume volume = Volume_flux(canaux, muet);
      Requete r1, r2;
      reussi &= connexion_->Executer(r1, [&](pa_context* c, Requete& r) {
        return pa_context_set_sink_input_volume(c, index, &volume, ConnexionPulse::Succes, &r);
      });
      reussi &= connexion_->Executer(r2, [&](pa_context* c, Requete& r) {
        return pa_context_set_sink_input_mute(c, index, muet, ConnexionPulse::Succes, &r);
      });
    }
    return reussi;
  }

  // A stream of the program that starts later gets the level at once (on
  // the server's thread, the loop's lock held).
  static void Evenement(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                        void* donnees) {
    // Only new sink inputs matter; their details are fetched, and Nouveau_flux applies the levels.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT ||
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW)
      return;
    pa_operation* o = pa_context_get_sink_input_info(c, index, Nouveau_flux, donnees);
    if (o) pa_operation_unref(o);
  }
  // Runs on the loop thread with its lock held, where Executer would wait for a callback that only
  // this thread can run; the requests are therefore sent without waiting for their results.
  static void Nouveau_flux(pa_context* c, const pa_sink_input_info* info, int fin, void* donnees) {
    if (fin != 0 || info == nullptr || !Est_a_nous(info->proplist)) return;
    auto* moi = static_cast<ElementsMixerPulse*>(donnees);
    bool muet = false;
    const pa_cvolume volume = moi->Volume_flux(info->channel_map.channels, muet);
    if (pa_operation* o =
            pa_context_set_sink_input_volume(c, info->index, &volume, nullptr, nullptr))
      pa_operation_unref(o);
    if (pa_operation* o = pa_context_set_sink_input_mute(c, info->index, muet, nullptr, nullptr))
      pa_operation_unref(o);
  }

  std::unique_ptr<ConnexionPulse> connexion_;
  const std::string source_;
  std::vector<std::string> ports_;  // the source's ports when they are a choice
  long element_virtuel_ = 0;
  std::mutex etat_;  // the stream levels, read on the server's thread too
  std::array<Flux, 2> flux_{};
};

// The server's default names are copied in before listing, so each entry can be flagged as the
// default.
struct ListePeripheriques : Requete {
  std::vector<PeripheriqueServeur> liste;
  std::string source_defaut, sortie_defaut;
};

void Recevoir_serveur(pa_context*, const pa_server_info* info, void* donnees) {
  auto* r = static_cast<ListePeripheriques*>(donnees);
  if (info) {
    r->source_defaut = info->default_source_name ? info->default_source_name : "";
    r->sortie_defaut = info->default_sink_name ? info->default_sink_name : "";
  }
  // Fails when the server sent no information.
  r->Terminer(info != nullptr);
}

void Recevoir_sources(pa_context*, const pa_source_info* info, int fin, void* donnees) {
  auto* r = static_cast<ListePeripheriques*>(donnees);
  if (fin != 0) {
    r->Terminer(fin > 0);
    return;
  }
  // A source that monitors a sink is flagged as a monitor; the default is recognised by comparing
  // names.
  if (info)
    r->liste.push_back({info->name, info->description ? info->description : info->name,
                        GenrePeripherique::Capture, info->monitor_of_sink != PA_INVALID_INDEX,
                        r->source_defaut == info->name});
}

void Recevoir_sorties(pa_context*, const pa_sink_info* info, int fin, void* donnees) {
  auto* r = static_cast<ListePeripheriques*>(donnees);
  if (fin != 0) {
    r->Terminer(fin > 0);
    return;
  }
  if (info)
    r->liste.push_back({info->name, info->description ? info->description : info->name,
                        GenrePeripherique::Restitution, false, r->sortie_defaut == info->name});
}

// The watch: the device's index, and the program's streams on it, kept on
// the server's thread (under the loop's lock).
class SurveillancePulse : public SurveillancePeripheriqueServeur {
 public:
  // au_depart is the callback called once when the device or one of the program's streams on it
  // goes away.
  SurveillancePulse(std::unique_ptr<ConnexionPulse> connexion, GenrePeripherique genre,
                    std::function<void()> au_depart)
      : connexion_(std::move(connexion)),
        capture_(genre == GenrePeripherique::Capture),
        au_depart_(std::move(au_depart)) {}
  ~SurveillancePulse() override {
    // The loop stops before this object goes: no callback sees it gone.
    connexion_.reset();
  }

  // A lost connection also counts as gone.
  bool Disparu() const override { return disparu_.load() || connexion_->Perdue(); }

  // Finds the device, then follows the events and takes the program's
  // streams already on it. False when the device is unknown.
  bool Commencer(const std::string& nom) {
    // Looks the device up by name to get the index that events refer to.
    IndexPeripherique peripherique;
    const bool trouve = connexion_->Executer(peripherique, [&](pa_context* c, Requete&) {
      return capture_ ? pa_context_get_source_info_by_name(c, nom.c_str(), Recevoir_index_source,
                                                           &peripherique)
                      : pa_context_get_sink_info_by_name(c, nom.c_str(), Recevoir_index_sortie,
                                                         &peripherique);
    });
    if (!trouve || peripherique.index == PA_INVALID_INDEX) return false;
    // The index and the callback are set under the loop's lock before subscribing, so the first
    // events are matched against this device.
    pa_threaded_mainloop_lock(connexion_->Boucle());
    index_ = peripherique.index;
    pa_context_set_subscribe_callback(connexion_->Contexte(), Evenement, this);
    pa_threaded_mainloop_unlock(connexion_->Boucle());
    Requete abonnement;
    if (!connexion_->Executer(abonnement, [&](pa_context* c, Requete& r) {
          return pa_context_subscribe(
              c,
              capture_ ? static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                             PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT)
                       : static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                             PA_SUBSCRIPTION_MASK_SINK_INPUT),
              ConnexionPulse::Succes, &r);
        }))
      return false;
    // The streams already present are listed after subscribing, so a stream started in between
    // shows up through the list or through an event.
    Requete liste;
    return connexion_->Executer(liste, [&](pa_context* c, Requete&) {
      return capture_ ? pa_context_get_source_output_info_list(c, Flux_source, Suivre(liste))
                      : pa_context_get_sink_input_info_list(c, Flux_sortie, Suivre(liste));
    });
  }

  // Marks the watch as gone and calls au_depart, at most once.
  void Signaler_depart() { Marquer(); }

 private:
  // The device's index, PA_INVALID_INDEX until a callback sets it.
  struct IndexPeripherique : Requete {
    uint32_t index = PA_INVALID_INDEX;
  };

  // A request's callback data: the watch, and the request to end (or none
  // for the queries the events start).
  struct Suivi {
    // Null requete means no Executer is waiting, so Flux_recu has nothing to end.
    SurveillancePulse* moi;
    Requete* requete;
  };
  // suivi_liste_ is a member, so the pointer handed to the server stays valid as long as the watch
  // does.
  Suivi* Suivre(Requete& r) {
    suivi_liste_ = {this, &r};
    return &suivi_liste_;
  }

  static void Recevoir_index_source(pa_context*, const pa_source_info* info, int fin, void* d) {
    Recevoir_index(info ? info->index : PA_INVALID_INDEX, fin, d);
  }
  static void Recevoir_index_sortie(pa_context*, const pa_sink_info* info, int fin, void* d) {
    Recevoir_index(info ? info->index : PA_INVALID_INDEX, fin, d);
  }
  // Success needs the lookup to have delivered a valid index before the end of the list.
  static void Recevoir_index(uint32_t index, int fin, void* donnees) {
    auto* r = static_cast<IndexPeripherique*>(donnees);
    if (fin != 0) {
      r->Terminer(fin > 0 && r->index != PA_INVALID_INDEX);
      return;
    }
    r->index = index;
  }

  // One of the program's streams and the device it is on now.
  void Flux(uint32_t flux, uint32_t peripherique, const pa_proplist* proprietes) {
    // Other programs' streams are ignored. A stream on the device is recorded; a recorded stream
    // now on another device ends the watch.
    if (!Est_a_nous(proprietes)) return;
    if (peripherique == index_)
      flux_.insert(flux);
    else if (flux_.count(flux) != 0)
      Marquer();  // moved off the device
  }
  // A stream's information: `peripherique` is its source or its sink.
  template <class Info, uint32_t Info::*peripherique>
  static void Flux_recu(pa_context*, const Info* info, int fin, void* d) {
    // The pointer to member picks the stream's source or sink field, so one function serves both
    // kinds.
    auto* s = static_cast<Suivi*>(d);
    if (fin != 0) {
      if (s->requete) s->requete->Terminer(fin > 0);
      return;
    }
    if (info) s->moi->Flux(info->index, info->*peripherique, info->proplist);
  }
  static constexpr auto Flux_source =
      Flux_recu<pa_source_output_info, &pa_source_output_info::source>;
  static constexpr auto Flux_sortie = Flux_recu<pa_sink_input_info, &pa_sink_input_info::sink>;

  static void Evenement(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                        void* donnees) {
    auto* moi = static_cast<SurveillancePulse*>(donnees);
    const auto genre = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto quoi = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const bool peripherique =
        genre == (moi->capture_ ? PA_SUBSCRIPTION_EVENT_SOURCE : PA_SUBSCRIPTION_EVENT_SINK);
    const bool flux = genre == (moi->capture_ ? PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT
                                              : PA_SUBSCRIPTION_EVENT_SINK_INPUT);
    // The watched device being removed ends the watch.
    if (peripherique && quoi == PA_SUBSCRIPTION_EVENT_REMOVE && index == moi->index_) {
      moi->Marquer();
    } else if (flux && quoi == PA_SUBSCRIPTION_EVENT_REMOVE) {
      // A removed stream is only forgotten, since it left by ending rather than by moving.
      moi->flux_.erase(index);
    } else if (flux) {
      // Any other stream event fetches its details to see which device it is on now;
      // suivi_evenements_ carries no request.
      pa_operation* o =
          moi->capture_
              ? pa_context_get_source_output_info(c, index, Flux_source, &moi->suivi_evenements_)
              : pa_context_get_sink_input_info(c, index, Flux_sortie, &moi->suivi_evenements_);
      if (o) pa_operation_unref(o);
    }
  }

  void Marquer() {
    // exchange makes the first caller the only one to call au_depart, whether on the loop thread
    // or the caller's.
    if (disparu_.exchange(true)) return;
    if (au_depart_) au_depart_();
  }

  std::unique_ptr<ConnexionPulse> connexion_;
  const bool capture_;
  const std::function<void()> au_depart_;
  std::atomic<bool> disparu_{false};
  uint32_t index_ = PA_INVALID_INDEX;
  // The program's streams seen on the device; touched only on the loop thread or under its lock.
  std::set<uint32_t> flux_;
  // Used by the initial stream listing in Commencer.
  Suivi suivi_liste_{this, nullptr};
  // Used by the queries the events start, which nothing waits for.
  Suivi suivi_evenements_{this, nullptr};
};
}  // namespace

// Null when no server answers within the delay.
std::unique_ptr<ElementsMixer> Ouvrir_elements_pulse(const std::string& source,
                                                     std::chrono::milliseconds delai) {
  auto connexion = ConnexionPulse::Ouvrir(delai);
  if (!connexion) return nullptr;
  return std::make_unique<ElementsMixerPulse>(std::move(connexion), source);
}

bool Serveur_son_present(std::chrono::milliseconds delai) {
  // Opens a connection and closes it again at once; only the outcome is kept.
  return ConnexionPulse::Ouvrir(delai) != nullptr;
}

std::vector<PeripheriqueServeur> Lister_peripheriques_serveur(std::chrono::milliseconds delai) {
  auto connexion = ConnexionPulse::Ouvrir(delai);
  if (!connexion) return {};
  ListePeripheriques serveur;
  // Server information comes first, for the default source and sink names.
  if (!connexion->Executer(serveur, [&](pa_context* c, Requete&) {
        return pa_context_get_server_info(c, Recevoir_serveur, &serveur);
      }))
    return {};
  ListePeripheriques sources;
  sources.source_defaut = serveur.source_defaut;
  ListePeripheriques sorties;
  sorties.sortie_defaut = serveur.sortie_defaut;
  // Sources then sinks; any failure gives an empty list rather than a partial one.
  if (!connexion->Executer(sources,
                           [&](pa_context* c, Requete&) {
                             return pa_context_get_source_info_list(c, Recevoir_sources, &sources);
                           }) ||
      !connexion->Executer(sorties, [&](pa_context* c, Requete&) {
        return pa_context_get_sink_info_list(c, Recevoir_sorties, &sorties);
      }))
    return {};
  std::vector<PeripheriqueServeur> liste = std::move(sources.liste);
  liste.insert(liste.end(), sorties.liste.begin(), sorties.liste.end());
  return liste;
}

const PeripheriqueServeur* Choisir_peripherique_serveur(
    const std::vector<PeripheriqueServeur>& liste, GenrePeripherique genre,
    const std::string& motif) {
  // An empty motif picks nothing, which leaves the system default.
  if (motif.empty()) return nullptr;
  // An exact name wins over any substring match, whatever the order of the list.
  for (const auto& p : liste)
    if (p.genre == genre && p.nom == motif) return &p;
  // Otherwise the first device of the kind whose name or description contains the motif, in list
  // order.
  for (const auto& p : liste)
    if (p.genre == genre && (Nom_correspond(p.nom, motif) || Nom_correspond(p.description, motif)))
      return &p;
  return nullptr;
}

std::unique_ptr<SurveillancePeripheriqueServeur> Surveiller_peripherique_serveur(
    GenrePeripherique genre, const std::string& nom, std::function<void()> au_depart,
    std::chrono::milliseconds delai) {
  auto connexion = ConnexionPulse::Ouvrir(delai);
  if (!connexion) return nullptr;
  auto surveillance =
      std::make_unique<SurveillancePulse>(std::move(connexion), genre, std::move(au_depart));
  // A device that cannot be found still gives a watch, already marked gone, with au_depart already
  // called; null means only that no connection could be opened.
  if (!surveillance->Commencer(nom)) surveillance->Signaler_depart();
  return surveillance;
}

}  // namespace vestral
