#pragma once
// TfrmMetaNutri: the nutrition target profiles. Each has a name, a minimum and a maximum
// per nutrient for one meal (a blank bound does not limit) and the service patterns that
// follow it; a pattern follows one profile at most. Operators restricted to a branch only
// read them. Opened modally through CriaMetaNutri, from the editor and the elaboration
// screen; the pattern given is brought forward with its profile.

#include "platform/widgets/basescreens.h"

#include "core/nutrients.h"

#include <QList>
#include <QString>
#include <memory>

namespace Ui { class TfrmMetaNutri; }

namespace pla {

class TfrmMetaNutri : public fsm::TfrmPadrao {
    Q_OBJECT
public:
    explicit TfrmMetaNutri(const QString &padrao, QWidget *parent = nullptr);
    ~TfrmMetaNutri() override;

    struct Perfil {
        QString codigo, nome;
        fsm::nutrients::Ranges faixas{};
    };
    struct Padrao {
        QString codigo, nome, perfil;   // perfil: the profile it follows, or empty
    };
    const QList<Perfil> &perfis() const { return m_perfis; }
    const QList<Padrao> &padroes() const { return m_padroes; }
    int perfilAtual() const { return m_atual; }   // index in perfis(), -1 for a new one
    bool alterado() const { return m_alterado; }

    // Reads the profiles and patterns from the server again.
    void BuscaPerfis();
    void sbtIncluirClick() override;
    void sbtExcluirClick() override;
    void sbtConfirmarClick() override;
    void sbtCancelarClick() override;

protected:
    void FormCreate() override;
    void FormCloseQuery(bool &canClose) override;

private:
    void mostraPerfil(int index);   // -1: a new, empty one
    void lstPerfilRowChanged(int row);
    bool perguntaGravar();          // false: stay (Cancelar or a refused save)
    void habilita();
    fsm::nutrients::Range faixaDaLinha(int row);
    void marcaAlterado() { if (!m_mostrando) m_alterado = true; }

    std::unique_ptr<Ui::TfrmMetaNutri> ui;
    QString m_padrao;
    QList<Perfil> m_perfis;
    QList<Padrao> m_padroes;
    int m_atual = -1;
    bool m_alterado = false;
    bool m_mostrando = false;
    bool m_restrito = false;
};

// Creates the screen for the pattern (may be empty), shows it modally and returns when it
// closes.
void CriaMetaNutri(const QString &padrao);

} // namespace pla
