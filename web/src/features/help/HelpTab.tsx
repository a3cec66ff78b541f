import { useEffect, useState } from "react";
import * as desktop from "../../client/desktop";
import { formatAmount, formatDateTimeSeconds } from "../../domain/format";
import { isSiblingEdition as isSibling } from "../../state/edition";
import { useLive, useSessionController, useStore } from "../../state/providers";
import { FEED_CONNECTIONS } from "../../state/sessionTexts";
import { dashActions } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import {
  type DownloadState,
  downloadErrorText,
  downloadInfoOf,
  liveSourceText,
  sizeText,
  supportLines,
} from "./helpModel";
import {
  CONNECTION_STEPS,
  defaultLadderFacts,
  FIRST_STEPS,
  type FoldedStep,
  GLOSSARY,
  GRID_TABLES,
  MISCONCEPTIONS,
  NEVER_SENT,
  ORDER_STATES,
  SCREEN_ITEMS,
  SIBLING_GLOSSARY,
  SIBLING_POLICIES,
  SIBLING_STEPS,
  SIBLING_TROUBLES,
  SIBLING_ZERO,
  type Term,
  TROUBLES,
  type Trouble,
} from "./helpTexts";
import "./help.css";

const won = (amount: number) => `${formatAmount(amount)}원`;

/** The "❓도움말" tab: the program in the operator's words, the guide, the installer and a support text. */
export function HelpTab() {
  const sibling = isSibling();
  return (
    <div className="hb-help">
      <h2 className="hb-set-tab-title">❓도움말</h2>
      {sibling ? <SiblingHelp /> : <MainHelp />}
    </div>
  );
}

function Section({ title, testId, children }: { title: string; testId?: string; children: React.ReactNode }) {
  return (
    <section className="hb-help-section" data-testid={testId}>
      <h3 className="hb-set-title">{title}</h3>
      {children}
    </section>
  );
}

function Terms({ terms, testId, states }: { terms: readonly Term[]; testId?: string; states?: boolean }) {
  return (
    <dl className={states ? "hb-help-terms is-states" : "hb-help-terms"} data-testid={testId}>
      {terms.map(([term, text]) => (
        <div key={term}>
          <dt>{term}</dt>
          <dd>{text}</dd>
        </div>
      ))}
    </dl>
  );
}

function Steps({ steps }: { steps: readonly FoldedStep[] }) {
  return (
    <ol className="hb-help-steps">
      {steps.map((step) => (
        <li key={step.title}>
          <details>
            <summary>{step.title}</summary>
            {step.where && <p className="hb-help-where">{step.where}</p>}
            <p>{step.text}</p>
            {step.caution && (
              <p className="hb-help-caution">
                <strong>주의</strong> {step.caution}
              </p>
            )}
          </details>
        </li>
      ))}
    </ol>
  );
}

function TroubleTable({ rows }: { rows: readonly Trouble[] }) {
  return (
    <table className="hb-help-table" data-testid={TID.helpTrouble}>
      <thead>
        <tr>
          <th>화면에 뜨는 말</th>
          <th>뜻</th>
          <th>할 일</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((row) => (
          <tr key={row.key} data-testid={TID.helpTroubleRow(row.key)}>
            <td>{row.sign}</td>
            <td>{row.meaning}</td>
            <td>{row.action}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function MainHelp() {
  const ladder = defaultLadderFacts();
  return (
    <>
      <section className="hb-help-head" data-testid={TID.helpHead}>
        <p>
          <strong>이 프로그램은 실제 주문을 낼 수 있습니다.</strong>
        </p>
        <p>
          기본은 가상 포인트입니다. 하단바의 ▶ 실베팅 시작을 거치면 실제 돈이 걸리고, 그동안 격자 위에 빨간 배너가 떠
          있습니다.
        </p>
      </section>
      <Guide />
      <Section title="🤖 AI 따라가기" testId={TID.helpAiFollow}>
        <ul className="hb-help-list" data-testid={TID.helpAiFollowSteps}>
          <li>
            금액은 따라가기 창의 «금액 단계» 에서 고릅니다 — AI 그대로(AI 가 거는 금액 그대로) 또는 AI 픽만(내 금액표,
            1단계부터).
          </li>
          <li>업체마다 AI 를 4개까지 함께 따라갑니다. 같은 업체에서 고르지 않은 예전 AI 는 멈춥니다.</li>
          <li>AI 만 걸기를 고르면 켜 둔 서식은 꺼집니다(지우지 않습니다).</li>
          <li>실베팅이 켜져 있을 때만 실제 돈으로 겁니다.</li>
          <li>
            세션 유지: 실베팅 중 한동안 업체가 받은 베팅이 없으면 업체 접속이 끊기지 않게 서버가 정한 작은 금액을
            플레이어에 하나 겁니다. 에볼루션 테이블과 스피드 방에는 걸지 않습니다.
          </li>
        </ul>
        <p className="hb-set-hint">베팅 하나하나는 설정 → 기록 → «베팅 내역» 에서 봅니다.</p>
        <button type="button" className="hb-set-secondary" onClick={() => dashActions.selectTab("steps")}>
          금액표 바꾸기
        </button>
      </Section>
      <Section title="🧭 처음 쓰는 순서">
        <p>연결 → 설정 → 시작 → 중지 → 확인 필요 주문. 단계를 눌러 펼치세요.</p>
        <Steps steps={FIRST_STEPS} />
      </Section>
      <Section title="📖 먼저 알아야 할 말">
        <Terms terms={GLOSSARY} testId={TID.helpGlossary} />
      </Section>
      <Section title="💰 기본 사다리가 내 돈에 하는 일" testId={TID.helpMoney}>
        <p>실베팅에서는 그대로 실제 금액입니다.</p>
        <p>기본 사다리는 {ladder.text}원입니다.</p>
        <p>
          한 테이블에서 {ladder.steps}연속 미적중이면 그 테이블 하나에만 {won(ladder.sum)}이 들어가고, 마틴게일은 그
          다음 판을 다시 1단계({won(ladder.first)})부터 겁니다 — 잃은 {won(ladder.sum)}은 되찾지 못한 채로 남습니다.
        </p>
        <details>
          <summary>한 판 최대 금액 산식 · 상한 · 권장 시작</summary>
          <p>
            테이블 {GRID_TABLES}개가 같은 단계에 있으면 그 단계 금액 × {GRID_TABLES} 가 한 회차에 걸립니다.{" "}
            {ladder.steps}단계라면 {won(ladder.grid)}이 한 회차에 걸립니다.
          </p>
          <p>
            그래서 실베팅 켜기 대화상자가 한 판 최대 금액을 먼저 보여 주고, 이번 실행 · 동시 테이블 상한은 «자세히 설정»
            에서 고칩니다. 1회 상한은 따로 묻지 않고 금액표대로 자동입니다. 상한을 무시하고 보내는 선택지는 없습니다.
          </p>
          <p>
            감당할 금액이 확실하지 않으면 「1천 시작」 사다리로 시작하고, 시뮬레이션 탭에서 같은 설정을 과거 결과로 먼저
            돌려 보세요.
          </p>
        </details>
      </Section>
      <Section title="🤖 주문 상태 — 무엇이 “업체가 받았다”인가" testId={TID.helpCopyStates}>
        <p>AI 복사 실행과 내 실주문이 같은 말을 씁니다. 서로 다른 뜻입니다.</p>
        <Terms terms={ORDER_STATES} states />
      </Section>
      <Section title="⚠️ 흔한 오해 세 가지">
        <p>믿으면 돈이 나갔는지 모르게 되는 오해입니다.</p>
        <dl className="hb-help-terms">
          {MISCONCEPTIONS.map(([wrong, right]) => (
            <div key={wrong}>
              <dt>「{wrong}」</dt>
              <dd>{right}</dd>
            </div>
          ))}
        </dl>
      </Section>
      <Diagnosis rooms={false} />
      <Section title="🚧 막혔을 때">
        <p>화면에 뜬 말을 그대로 찾아 보세요.</p>
        <TroubleTable rows={TROUBLES} />
        <p className="hb-set-hint">
          문의할 때는 화면에 보이는 시각 · 오류 코드 · 문의 번호 만 전달합니다(아래 «지원 문의 정보» 카드). 연결 코드 ·
          쿠키 · 토큰 · 업체 로그인 정보는 전달하지 않습니다.
        </p>
      </Section>
      <Download product="Quorvane" />
      <Support rooms={false} />
      <Section title="화면 이해하기">
        <details>
          <summary>
            {SCREEN_ITEMS.map(([item]) => item).join(" · ")} ({SCREEN_ITEMS.length})
          </summary>
          <Terms terms={SCREEN_ITEMS} />
        </details>
      </Section>
      <Section title="💬 AI 대화">
        <p>
          하단바 💬 AI 대화나 왼쪽 띠의 «💬 AI 대화» 탭에서 AI 에게 묻습니다. 지금 상태 · 설정 · 기록을 근거로 답하고,
          금액표 · 따라가기 · 실베팅 켜기 같은 카드를 내밉니다. 카드는 내가 눌러야 바뀝니다. 답은 근거일 뿐 결과를
          약속하지 않습니다.
        </p>
      </Section>
    </>
  );
}

function SiblingHelp() {
  const ladder = defaultLadderFacts();
  return (
    <>
      <section className="hb-help-head" data-testid={TID.helpHead}>
        <p>
          <strong>이 프로그램의 베팅은 모두 가상 포인트입니다.</strong>
        </p>
        <p>업체 창에서 읽은 룰렛 결과로 가상으로 걸어 봅니다. 돈은 나가지 않습니다.</p>
      </section>
      <Section title="🧭 처음 쓰는 순서">
        <Steps steps={SIBLING_STEPS.map(([title, text]) => ({ title, text }))} />
      </Section>
      <Section title="🎯 거는 방식">
        <p>화면의 «거는 방식» 에서 하나를 고릅니다. 이름은 화면과 같습니다.</p>
        <Terms terms={SIBLING_POLICIES} />
      </Section>
      <Section title="🪙 금액 단계">
        <p>금액은 단계 설정 탭의 금액표대로 걸립니다.</p>
        <p>기본 금액표는 {ladder.text}원입니다.</p>
        <p>
          단계는 지금 금액표의 몇 번째 금액을 걸고 있는지 세는 숫자입니다. 오르내리는 방법은 화면의 «진행» 단추로
          고릅니다.
        </p>
      </Section>
      <Section title="🟢 0 이 나오면">
        <ul className="hb-help-list">
          {SIBLING_ZERO.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      </Section>
      <Section title="📖 먼저 알아야 할 말">
        <Terms terms={SIBLING_GLOSSARY} testId={TID.helpGlossary} />
      </Section>
      <Section title="🚧 막혔을 때">
        <p>화면에 뜬 말을 그대로 찾아 보세요.</p>
        <TroubleTable rows={SIBLING_TROUBLES} />
      </Section>
      <Diagnosis rooms />
      <Download product="Tarnwick" />
      <Support rooms />
    </>
  );
}

function Guide() {
  const session = useSessionController();
  const [fallback, setFallback] = useState(false);
  const native = session.client !== null;
  const origin = session.client?.serverOrigin || location.origin;
  return (
    <Section title="🎬 보는 설명서" testId={TID.helpGuide}>
      <p>영상을 보고 그대로 따라 하세요. 멈추는 법이 맨 앞입니다.</p>
      {native ? (
        <button
          type="button"
          className="hb-set-secondary"
          data-testid={TID.helpGuideOpen}
          onClick={() => desktop.openGuidePage().catch(() => setFallback(true))}
        >
          보는 설명서 열기
        </button>
      ) : (
        <a className="hb-set-link" href="/guide/" target="_blank" rel="noreferrer" data-testid={TID.helpGuideOpen}>
          보는 설명서 열기
        </a>
      )}
      {fallback && (
        <p className="hb-set-hint" data-testid={TID.helpGuideFallback}>
          브라우저를 열어 이 주소를 넣으세요: {origin}/guide/
        </p>
      )}
    </Section>
  );
}

function useLiveSource(rooms: boolean): string {
  const connection = useLive((state) => state.connection);
  const tables = useLive((state) => state.tables.length);
  return liveSourceText(connection, tables, rooms);
}

function Diagnosis({ rooms }: { rooms: boolean }) {
  const feed = useStore((state) => state.feed);
  const source = useLiveSource(rooms);
  const reception = FEED_CONNECTIONS[feed?.connection ?? "not_linked"] ?? FEED_CONNECTIONS.not_linked;
  return (
    <Section title="연결 진단">
      <dl className="hb-help-terms is-states">
        <div>
          <dt>결과 수신</dt>
          <dd>
            <span className="hb-help-badge" data-tone={reception?.tone}>
              {reception?.title}
            </span>{" "}
            {feed?.fetchError ?? reception?.detail}
            {feed?.lastReceivedAt && ` 마지막 수신 ${formatDateTimeSeconds(feed.lastReceivedAt)}.`}
          </dd>
        </div>
        <div>
          <dt>라이브 소스</dt>
          <dd>{source}</dd>
        </div>
      </dl>
      {!rooms && (
        <details>
          <summary>연결 순서 {CONNECTION_STEPS.length}단계 자세히</summary>
          <Terms terms={CONNECTION_STEPS} />
        </details>
      )}
    </Section>
  );
}

function Download({ product }: { product: "Quorvane" | "Tarnwick" }) {
  const session = useSessionController();
  const [state, setState] = useState<DownloadState>({ state: "idle" });
  const [copied, setCopied] = useState(false);
  const sibling = product === "Tarnwick";

  useEffect(() => {
    const client = session.client;
    let current = true;
    setState({ state: "loading" });
    const ask = client
      ? client.latestDownload(sibling ? "tarnwick" : undefined)
      : fetch(sibling ? "/api/downloads/windows/tarnwick" : "/api/downloads/windows").then((reply) =>
          reply.ok
            ? reply.json()
            : Promise.reject(Object.assign(new Error("failed"), { code: `http_${reply.status}` })),
        );
    ask.then(
      (reply) => {
        if (!current) return;
        const info = downloadInfoOf(reply);
        setState(info ? { state: "ready", info } : { state: "error", code: "no_version" });
      },
      (failure) => {
        if (current) setState({ state: "error", code: (failure as { code?: string }).code ?? "unknown" });
      },
    );
    return () => {
      current = false;
    };
  }, [session, sibling]);

  let body: React.ReactNode = <p>설치 파일 정보를 서버에서 확인하는 중…</p>;
  if (state.state === "error") {
    body = (
      <p className="hb-set-error" data-testid={TID.helpDownloadError}>
        {downloadErrorText(state.code)}
      </p>
    );
  } else if (state.state === "ready") {
    const { info } = state;
    const label = `Windows 설치 파일 받기 · ${info.version} · ${sizeText(info.sizeBytes)}`;
    body = (
      <>
        {session.client ? (
          <button
            type="button"
            className="hb-set-save"
            data-testid={TID.helpDownloadLink}
            onClick={() =>
              session.client
                ?.openDownload(sibling ? "tarnwick" : undefined)
                .catch(() => setState({ state: "error", code: "download_open_failed" }))
            }
          >
            {label}
          </button>
        ) : (
          <a className="hb-set-link" href={info.url} download={info.fileName} data-testid={TID.helpDownloadLink}>
            {label}
          </a>
        )}
        <p>
          받은 뒤: 실행 중인 {product} 를 끝내고 설치 파일을 실행합니다. 저장된 접속 정보는 유지되며 연결 코드를 다시
          넣지 않습니다.
        </p>
        <details data-testid={TID.helpDownloadHash}>
          <summary>파일 확인(해시·서명)</summary>
          <p>파일 이름 {info.fileName}</p>
          <p className="hb-help-hash">
            SHA256 <code>{info.sha256}</code>{" "}
            <button
              type="button"
              className="hb-set-secondary"
              onClick={() =>
                navigator.clipboard?.writeText(info.sha256).then(
                  () => setCopied(true),
                  () => undefined,
                )
              }
            >
              {copied ? "복사됨" : "해시 복사"}
            </button>
          </p>
          <p>PowerShell: Get-FileHash .\{info.fileName} -Algorithm SHA256 결과가 위 값과 같아야 합니다.</p>
          <p>
            {info.signed
              ? "코드 서명된 설치 파일입니다."
              : "코드 서명이 없는 설치 파일입니다 — 해시로 전송 무결성만 확인하며, SmartScreen 경고가 뜨면 «추가 정보 → 실행» 을 고릅니다."}
          </p>
        </details>
      </>
    );
  }
  return (
    <Section title="⬇️ Windows 설치 파일" testId={TID.helpDownload}>
      {body}
    </Section>
  );
}

function Support({ rooms }: { rooms: boolean }) {
  const session = useSessionController();
  const feed = useStore((state) => state.feed);
  const snapshot = useStore((state) => state.native.snapshot);
  const source = useLiveSource(rooms);
  const [copy, setCopy] = useState<"idle" | "done" | "failed">("idle");
  const reception = FEED_CONNECTIONS[feed?.connection ?? "not_linked"] ?? FEED_CONNECTIONS.not_linked;
  const lines = supportLines({
    appVersion: session.client?.appVersion ?? null,
    native: session.client !== null,
    snapshot,
    preview: null,
    bridgeSource: session.client !== null,
    reception: reception?.title ?? "",
    lastReceivedAt: feed?.lastReceivedAt ?? null,
    liveSource: source,
    now: Date.now(),
  });
  return (
    <Section title="🛟 지원 문의 정보" testId="help-support">
      <p>관리자에게 문의할 때 이 상자의 내용만 보냅니다. 비밀 정보는 들어 있지 않습니다.</p>
      <pre className="hb-help-support">{lines.join("\n")}</pre>
      <button
        type="button"
        className="hb-set-secondary"
        onClick={() =>
          (navigator.clipboard?.writeText(lines.join("\n")) ?? Promise.reject(new Error("no clipboard"))).then(
            () => setCopy("done"),
            () => setCopy("failed"),
          )
        }
      >
        문의 정보 복사
      </button>
      {copy === "done" && (
        <p className="hb-set-hint">복사했습니다. 오류 코드·문의 번호 줄은 화면에 보이는 값으로 채워 주세요.</p>
      )}
      {copy === "failed" && <p className="hb-set-error">복사하지 못했습니다 — 위 글자를 직접 선택해 복사해 주세요.</p>}
      <p className="hb-set-hint">
        보내지 않는 것: {NEVER_SENT.join(" · ")}. 이 화면은 이런 값을 모으지도, 복사하지도 않습니다.
      </p>
    </Section>
  );
}
